/*
 * Checks the Win32 layer's system calls: the module file name with its truncation and test
 * override, the reported platform with its override, and upper-casing of ASCII letters only.
 */
#include "platform/win32/system.h"

#include <gtest/gtest.h>

#include <string>

TEST(SystemTest, ModuleFileNameIsTheRunningProgramAndIsCutToTheBuffer) {
    char buf[260];
    DWORD n = GetModuleFileNameA(nullptr, buf, sizeof buf);
    ASSERT_GT(n, 0u);
    std::string path(buf, n);
    EXPECT_EQ(path.front(), '/');
    EXPECT_NE(path.find("win32_profile_tests"), std::string::npos);

    char small[6];
    // Cut to six bytes, the name fills the buffer with five characters and a terminator, and the
    // call returns the buffer size.
    EXPECT_EQ(GetModuleFileNameA(nullptr, small, sizeof small), sizeof small);
    EXPECT_EQ(std::string(small), path.substr(0, 5));
}

TEST(SystemTest, ModuleFileNameCanBeOverriddenForTests) {
    win32::OverrideModuleFileName("/opt/q/Zolmi.EXE");
    char buf[260];
    // The override comes back as given: 16 characters.
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), 16u);
    EXPECT_STREQ(buf, "/opt/q/Zolmi.EXE");
    win32::OverrideModuleFileName(std::nullopt);
    GetModuleFileNameA(nullptr, buf, sizeof buf);
    EXPECT_STRNE(buf, "/opt/q/Zolmi.EXE");
}

TEST(SystemTest, VersionIsTheNtPlatform) {
    OSVERSIONINFOA info{};
    // 148 is the size of OSVERSIONINFOA: five DWORDs and a 128-byte string.
    info.dwOSVersionInfoSize = 148;
    EXPECT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);

    win32::OverrideVersionPlatform(VER_PLATFORM_WIN32_WINDOWS);
    EXPECT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_WINDOWS);
    win32::OverrideVersionPlatform(std::nullopt);
    EXPECT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
}

TEST(SystemTest, CharUpperTouchesOnlyAsciiLetters) {
    // The bytes past the ASCII range, one UTF-8 character, must come through unchanged.
    char text[] = "40bf.xyz\xe3\x81\x82";
    CharUpperA(text);
    EXPECT_STREQ(text, "40BF.XYZ\xe3\x81\x82");
    EXPECT_EQ(lstrlenA("Zolmi.EXE"), 9);
}
