// The datagram form of a channel message. Byte order is fixed (little
// endian) so both ends agree regardless of the machine.
#include <utility>

#include "platform/platform.h"

namespace kvx::platform {
namespace {

// Message (4 bytes), zero (4), wParam (8) and lParam (8).
constexpr size_t kHeaderSize = 24;
// A copy-data message adds dwData (8), so its data starts at byte 32.
constexpr size_t kCopyDataHeaderSize = kHeaderSize + 8;

// At most 8 bytes: a longer count would shift a 64-bit value by 64 or more, which is undefined.
void PutLittleEndian(uint64_t value, size_t bytes, std::string* out) {
  for (size_t i = 0; i < bytes; ++i) out->push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Does not check the range, so callers compare the datagram's size first. The cast to unsigned
// char keeps bytes from 0x80 up from being sign-extended over the higher ones.
uint64_t GetLittleEndian(const std::string& in, size_t offset, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) {
    value |= static_cast<uint64_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
  }
  return value;
}

}  // namespace

std::string EncodeChannelMessage(const ChannelMessage& message) {
  std::string out;
  out.reserve(kCopyDataHeaderSize + message.data.size());
  PutLittleEndian(message.message, 4, &out);
  PutLittleEndian(0, 4, &out);
  PutLittleEndian(static_cast<uint64_t>(message.wParam), 8, &out);
  PutLittleEndian(static_cast<uint64_t>(message.lParam), 8, &out);
  if (message.message == kCopyDataMessage) {
    PutLittleEndian(static_cast<uint64_t>(message.dwData), 8, &out);
    // No length is stored: the end of the datagram is the end of the data.
    out += message.data;
  }
  return out;
}

bool DecodeChannelMessage(const std::string& datagram, ChannelMessage* out) {
  if (out == nullptr || datagram.size() < kHeaderSize) return false;
  // The encoder writes zero here, and anything else is refused.
  if (GetLittleEndian(datagram, 4, 4) != 0) return false;
  ChannelMessage decoded;
  decoded.message = static_cast<uint32_t>(GetLittleEndian(datagram, 0, 4));
  decoded.wParam = static_cast<int64_t>(GetLittleEndian(datagram, 8, 8));
  decoded.lParam = static_cast<int64_t>(GetLittleEndian(datagram, 16, 8));
  if (decoded.message == kCopyDataMessage) {
    if (datagram.size() < kCopyDataHeaderSize) return false;
    decoded.dwData = static_cast<int64_t>(GetLittleEndian(datagram, 24, 8));
    // At exactly 32 bytes this gives empty data, which is valid. Other messages must be exactly 24
    // bytes long.
    decoded.data = datagram.substr(kCopyDataHeaderSize);
  } else if (datagram.size() != kHeaderSize) {
    return false;
  }
  *out = std::move(decoded);
  return true;
}

}  // namespace kvx::platform
