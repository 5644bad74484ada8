// irsim-remote FOLDER N: a remote control in front of the infrared receiver
// simulated on a pseudo-terminal linked as FOLDER/COMN. Each line of standard input is a key's
// code in hexadecimal (5 to 8 bytes); the device sends it the way the program on the port takes
// it: the serial monitor's frame at 1200 baud, the receiver's frame at its speed. So the same
// keys can be learnt in the utility's monitor and then recognised by the receiver. Bytes go at
// the pace of the line's speed, as from the real device, to programs of the NT platform.
#include <cstdio>
#include <iostream>
#include <string>

#include "tools/irsim/irsim.h"

namespace {

// The bytes of a line of hexadecimal digit pairs; spaces are allowed between the pairs.
bool KeyCode(const std::string& line, irsim::Bytes& code) {
    code.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
            ++i;
            continue;
        }
        unsigned value = 0;
        int used = 0;
        if (std::sscanf(line.c_str() + i, "%2x%n", &value, &used) != 1 || used != 2) return false;
        code.push_back(static_cast<std::uint8_t>(value));
        i += 2;
    }
    return code.size() >= 5 && code.size() <= 8;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER N\n", argv[0]);
        return 2;
    }
    try {
        irsim::Simulator device(argv[1], std::atoi(argv[2]));
        device.SetByteTiming(true);
        std::printf("remote ready: %s -> %s\n", device.Link().c_str(), device.Device().c_str());
        std::fflush(stdout);
        for (std::string line; std::getline(std::cin, line);) {
            irsim::Bytes code;
            if (!KeyCode(line, code))
                std::printf("not a key code of 5 to 8 bytes: %s\n", line.c_str());
            else if (!device.PressKey(irsim::Variant::NT, code))
                std::printf("not sent: nothing on the port got ready for it\n");
            else
                std::printf("pressed %s\n", line.c_str());
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
