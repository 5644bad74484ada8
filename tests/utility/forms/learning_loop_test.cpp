// One simulated remote, learnt in the monitor and then recognised by the receiver: the codes
// that the monitor builds from the keys, written into a settings file, start the commands of
// those keys when the receiver reads the same keys from the same device.
#include <chrono>
#include <memory>
#include <thread>

#include "receiver/ReceiverThread.h"
#include "tests/utility/forms/zolmi_fixture.h"
#include "tools/irsim/irsim.h"

namespace {

using namespace std::chrono_literals;
using Bytes = irsim::Bytes;

constexpr auto kLimit = 10000ms;

template <class F>
bool Eventually(F ready) {
    const auto end = std::chrono::steady_clock::now() + kLimit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class LearningLoopTest : public zolmitest::ZolmiFixture {
protected:
    LearningLoopTest() { sim = std::make_unique<irsim::Simulator>(dir.path(), 3); }
    ~LearningLoopTest() override {
        Stop();
        if (receiver.ThreadHandle) StopReceiverThread(receiver);
        if (receiver.PortHandle) CloseHandle(receiver.PortHandle);
        sim.reset();
    }

    // Three presses of a key, then the code that the monitor builds from them.
    AnsiString Learn(const Bytes& key) {
        ComMonitor->Button15->InputClick();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(sim->PressKey(irsim::Variant::NT, key));
        const auto end = std::chrono::steady_clock::now() + kLimit;
        while (ComMonitor->ComList->Items()->Count() < 3 && std::chrono::steady_clock::now() < end)
            vcl::CheckSynchronize(10ms);
        ComMonitor->Button2->InputClick();
        return ComMonitor->ComEdit->Text();
    }

    std::unique_ptr<irsim::Simulator> sim;
    ReceiverState receiver;
};

TEST_F(LearningLoopTest, CodesLearntByTheMonitorStartTheirCommandsInTheReceiver) {
    // Two keys of one remote: the same first seven bytes, a different last one.
    const Bytes power = {0x5A, 0xA5, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xF0};
    const Bytes volume = {0x5A, 0xA5, 0xC3, 0x3C, 0x96, 0x69, 0x0F, 0xE1};
    Start(zolmitest::IniWithSets(1));
    ASSERT_EQ(ComMonitor->StartMonitor(), 0);

    const AnsiString maker = Learn(power);
    EXPECT_EQ(maker, "5AA5C33C96690F");
    // As the maker-code editor's row selection leaves it.
    ComMonitor->MakerCode = maker;
    ComMonitor->AutoScan->SetItemIndex(1);
    DataCodeForm->SetEnabled(true);
    const AnsiString powerData = Learn(power);
    const AnsiString volumeData = Learn(volume);
    EXPECT_EQ(powerData, "F0");
    EXPECT_EQ(volumeData, "E1");
    ComMonitor->Button22->InputClick();
    Stop();

    // The receiver beside its settings file, on the same device.
    win32::OverrideModuleFileName(dir.File("Quenvar.exe"));
    qvtest::WriteFile(dir.File("Quenvar.ini"), "[init]\nUseRC=0\n[R0]\nMDif=0\nMDATA00=" + maker +
                                                   "\n[R0DATA00]\nDataDif=0\nDATA00=" + powerData +
                                                   "\nDATA00S=touch " + dir.File("power") +
                                                   "\nDATA01=" + volumeData + "\nDATA01S=touch " +
                                                   dir.File("volume") + "\n");
    receiver.PlatformLevel = 15;
    const std::uint64_t waits = sim->WaitsBlocked();
    ASSERT_EQ(OpenReceiverPort(receiver, 3, 0, 0), 0);
    ASSERT_EQ(StartReceiverThread(receiver), 0);
    ASSERT_TRUE(sim->WaitForWaitsBlocked(waits + 1, kLimit));
    ASSERT_TRUE(sim->PressKey(irsim::Variant::NT, volume));
    EXPECT_TRUE(Eventually([&] { return qvtest::FileExists(dir.File("volume")); }));
    EXPECT_FALSE(qvtest::FileExists(dir.File("power")));
    ASSERT_TRUE(sim->PressKey(irsim::Variant::NT, power));
    EXPECT_TRUE(Eventually([&] { return qvtest::FileExists(dir.File("power")); }));
    EXPECT_EQ(boxes.Count(), 0u);
}

}  // namespace
