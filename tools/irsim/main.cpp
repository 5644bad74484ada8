// irsim FOLDER N [--9x] [--timing]: plays the infrared receiver on a pseudo-terminal linked as
// FOLDER/COMN, for trying the receiver by hand. Each line of standard input is a payload in
// hexadecimal, sent as one frame ("raw" before it sends the bytes as they stand); a payload that
// the receiver drops or cuts is said to be so. Every byte that the program writes to the port is
// shown with the line's speed ("written 18 at 9600 baud": the receiver resets the device).
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "tools/irsim/irsim.h"

namespace {

// What the receiver makes of a payload of this size, on either platform: it drops shorter ones
// than 10 bytes and reads no more than 16.
const char* WhatTheReceiverTakes(std::size_t size) {
    if (size < 10) return ", which the receiver drops: a payload has 10 to 16 bytes";
    if (size > 16) return ", of which the receiver reads the first 16";
    return "";
}

bool ParseHex(const std::string& text, irsim::Bytes& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '\r') digits += c;
    if (digits.empty() || digits.size() % 2) return false;
    out.clear();
    for (std::size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        std::string pair = digits.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER N [--9x] [--timing]\n", argv[0]);
        return 2;
    }
    irsim::Variant variant = irsim::Variant::NT;
    bool timing = false;
    for (int i = 3; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--9x"))
            variant = irsim::Variant::Win9x;
        else if (!std::strcmp(argv[i], "--timing"))
            timing = true;
        else {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
    }
    try {
        irsim::Simulator sim(argv[1], std::atoi(argv[2]));
        sim.SetByteTiming(timing);
        std::printf("%s -> %s\n", sim.Link().c_str(), sim.Device().c_str());
        std::fflush(stdout);
        sim.OnWritten([](const irsim::WrittenByte& b) {
            std::printf("written %02X at %u baud\n", b.byte, static_cast<unsigned>(b.baud));
            std::fflush(stdout);
        });
        std::string line;
        while (std::getline(std::cin, line)) {
            bool raw = line.rfind("raw", 0) == 0;
            irsim::Bytes bytes;
            if (!ParseHex(raw ? line.substr(3) : line, bytes)) {
                std::printf("not hexadecimal: %s\n", line.c_str());
            } else if (raw ? !sim.Send(bytes) : !sim.SendFrame(variant, bytes)) {
                std::printf("not sent: the reader did not get ready\n");
            } else {
                std::printf("sent %zu bytes%s\n", bytes.size(),
                            raw ? "" : WhatTheReceiverTakes(bytes.size()));
            }
            std::fflush(stdout);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
