/*
 * Checks the values that describe the machine: adapter and processor checksums, system version and
 * name, processor model, machine id, computer name and local address. Pure functions are tested
 * with tables of fixed inputs. Calls that query the running system have no fixed answer, so they
 * are compared with what the kernel reports by another route, or only checked for form. Some of
 * these checks accept an empty result, because a machine may have no such value.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix/system_info_parse.h"

namespace kvx::platform {
namespace {

// Takes integers so that bytes above 0x7F and zero bytes can be listed plainly; a string literal
// would end at the first zero.
std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(AdapterChecksumTest, SumsLittleEndianWords) {
  struct Case {
    std::string address;
    uint16_t checksum;
  };
  // The bytes 00 1A 2B 3C 4D 5E form the words 0x1A00, 0x3C2B and 0x5E4D, which add up to 0xB478.
  // Two words of 0xFFFF make 0x1FFFE, of which the low 16 bits, 0xFFFE, remain.
  const Case cases[] = {
      {"", 0},
      {Bytes({0x12}), 0x12},                // one byte: that byte
      {Bytes({0x01, 0x02}), 0x0201},        // low byte first
      {Bytes({0x01, 0x02, 0x03}), 0x0204},  // trailing odd byte added as is
      {Bytes({0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}), 0xB478},
      {Bytes({0xFF, 0xFF, 0xFF, 0xFF}), 0xFFFE},  // wraps at 16 bits
      {Bytes({0xFF, 0xFF, 0x02}), 0x0001},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AdapterAddressChecksum(c.address), c.checksum) << c.address.size();
  }
}

// The smaller checksum goes into the high 16 bits and the larger into the low ones: 0x0001 and
// 0x8000 give 0x00018000 in either order, so the result does not depend on which of the two
// adapters comes first. A single checksum stays in the low half.
TEST(AdapterChecksumTest, CombinesFirstTwoSmallerHigh) {
  const std::string a = Bytes({0x01, 0x00});  // 0x0001
  const std::string b = Bytes({0x00, 0x80});  // 0x8000
  const std::string c = Bytes({0xFF, 0xFF});  // 0xFFFF
  EXPECT_EQ(CombinedAdapterChecksum({}), 0u);
  EXPECT_EQ(CombinedAdapterChecksum({b}), 0x8000u);
  EXPECT_EQ(CombinedAdapterChecksum({a, b}), 0x00018000u);
  EXPECT_EQ(CombinedAdapterChecksum({b, a}), 0x00018000u);
  EXPECT_EQ(CombinedAdapterChecksum({b, a, c}), 0x00018000u) << "only the first two count";
  EXPECT_EQ(CombinedAdapterChecksum({c, c}), 0xFFFFFFFFu);
}

std::string HexAddress(const std::string& bytes) {
  std::string text;
  // Room for a colon, two hex digits and the terminating zero.
  char part[4];
  for (char byte : bytes) {
    // The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
    // print more than two digits.
    std::snprintf(part, sizeof(part), "%s%02x", text.empty() ? "" : ":",
                  static_cast<unsigned char>(byte));
    text += part;
  }
  return text;
}

TEST(HardwareAddressesTest, MatchesNonLoopbackInterfacesOfTheSystem) {
  std::vector<std::string> addresses;
  ASSERT_TRUE(HardwareAddresses(&addresses));
  std::set<std::string> known;
  if (DIR* dir = opendir("/sys/class/net")) {
    while (struct dirent* entry = readdir(dir)) {
      std::ifstream file(std::string("/sys/class/net/") + entry->d_name + "/address");
      std::string address;
      // Entries without a readable address file, such as "." and "..", fail here and add nothing.
      if (std::getline(file, address)) known.insert(address);
    }
    closedir(dir);
  }
  // The check runs one way only: each returned address must be known to the kernel, but an
  // interface that was left out is not reported, and an empty list passes.
  for (const std::string& address : addresses) {
    EXPECT_FALSE(address.empty());
    EXPECT_NE(address.find_first_not_of('\0'), std::string::npos) << "all-zero address kept";
    EXPECT_TRUE(known.count(HexAddress(address))) << HexAddress(address);
  }
}

TEST(ProcessorChecksumTest, StableAndPresentOnX86) {
  uint32_t first = ProcessorLeaf0Checksum();
  EXPECT_EQ(ProcessorLeaf0Checksum(), first);
#if defined(__x86_64__) || defined(__i386__)
  // The vendor string alone makes the sum non-zero.
  EXPECT_NE(first, 0u);
#endif
}

// Absent parts are filled with 0 and a fourth number is dropped. Parsing stops at the first text
// that does not fit, so "4.19+" gives 4.19.0. Leading zeros vanish because the parts are handled
// as numbers.
TEST(KernelReleaseTest, KeepsThreeLeadingNumbers) {
  const std::pair<std::string, std::string> cases[] = {
      {"6.1.0-18-amd64", "6.1.0"},
      {"5.15.133.1-microsoft-standard-WSL2", "5.15.133"},
      {"6.8.0-rc3", "6.8.0"},
      {"5.15", "5.15.0"},
      {"4.19+", "4.19.0"},
      {"6", "6.0.0"},
      {"", "0.0.0"},
      {"abc", "0.0.0"},
      {"06.01.00", "6.1.0"},
  };
  for (const auto& [release, version] : cases) {
    EXPECT_EQ(posix::VersionFromKernelRelease(release), version) << release;
  }
}

// "major.minor.build": three non-empty runs of digits joined by dots.
bool IsThreeNumbers(const std::string& text) {
  int dots = 0;
  // Whether a digit was seen since the last dot. It rejects "6..1" at the second dot and "6.1." at
  // the end.
  bool digitBefore = false;
  for (char c : text) {
    if (c == '.') {
      if (!digitBefore) return false;
      ++dots;
      digitBefore = false;
    } else if (c >= '0' && c <= '9') {
      digitBefore = true;
    } else {
      return false;
    }
  }
  return dots == 2 && digitBefore;
}

TEST(KernelReleaseTest, OsVersionHasThreeNumbersOfTheRunningKernel) {
  std::string version = OsVersion();
  EXPECT_TRUE(IsThreeNumbers(version)) << version;
  struct utsname names;
  ASSERT_EQ(uname(&names), 0);
  std::string major = version.substr(0, version.find('.'));
  // The dot is part of the prefix, so a major version of 6 does not match a release that starts
  // with 61.
  EXPECT_EQ(std::string(names.release).rfind(major + ".", 0), 0u) << names.release;
}

TEST(OsReleaseTest, PrettyNameUnquoted) {
  // Backslash escapes are resolved inside double quotes, while single-quoted text is taken as it
  // is. A NAME line must not be mistaken for PRETTY_NAME.
  const std::pair<std::string, std::string> cases[] = {
      {"NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n",
       "Debian GNU/Linux 12 (bookworm)"},
      {"PRETTY_NAME='Single quoted $x'\n", "Single quoted $x"},
      {"PRETTY_NAME=Bare\n", "Bare"},
      {"PRETTY_NAME=\"Say \\\"hi\\\" \\$5\"\n", "Say \"hi\" $5"},
      {"NAME=Only\n", ""},
      {"", ""},
  };
  for (const auto& [content, name] : cases) {
    EXPECT_EQ(posix::PrettyNameFromOsRelease(content), name) << content;
  }
}

TEST(CpuInfoTest, FirstModelName) {
  EXPECT_EQ(posix::ModelNameFromCpuInfo("processor\t: 0\nvendor_id\t: X\n"
                                        "model name\t: Example CPU @ 3.00GHz  \n"
                                        "processor\t: 1\nmodel name\t: Second\n"),
            "Example CPU @ 3.00GHz");
  // The key must match in full: "model" is not "model name".
  EXPECT_EQ(posix::ModelNameFromCpuInfo("processor\t: 0\nmodel\t: 85\n"), "");
}

TEST(MachineIdentityTest, ValuesFromTheRunningSystem) {
  std::string guid = MachineGuid();
  EXPECT_LE(guid.size(), 259u);
  EXPECT_EQ(guid.find_first_of(" \t\r\n"), std::string::npos) << "not trimmed";
  EXPECT_FALSE(ComputerName().empty());
  std::string ip = LocalIpAddress();
  if (!ip.empty()) {
    struct in_addr parsed;
    // inet_pton returns 1 only for a well-formed dotted IPv4 address.
    EXPECT_EQ(inet_pton(AF_INET, ip.c_str(), &parsed), 1) << ip;
  }
}

}  // namespace
}  // namespace kvx::platform
