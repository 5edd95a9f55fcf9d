// A byte format for handing results from a child process to its parent:
// numbers and strings in the order written, read back in the same order.
#pragma once

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace morvane::bench {

// Appends values as their raw bytes in memory, with no type tags and no change of byte order, so
// the reader must ask for the same types in the same order and share the writer's type layouts.
// Strings and vectors carry a 64-bit count first: "abc" takes 8 + 3 = 11 bytes.
class TWireWriter {
 public:
  template <class T>
    requires std::is_trivially_copyable_v<T>
  void Put(const T& value) {
    bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
  }
  void PutString(const std::string& text) {
    Put<std::uint64_t>(text.size());
    bytes_ += text;
  }
  template <class T>
  void PutVector(const std::vector<T>& items) {
    Put<std::uint64_t>(items.size());
    for (const T& item : items) Put(item);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class TWireReader {
 public:
  explicit TWireReader(const std::string& bytes) : bytes_(bytes) {}

  template <class T>
    requires std::is_trivially_copyable_v<T>
  T Get() {
    T value;
    // Copied rather than read through a cast pointer, because a value may start at an unaligned
    // offset, such as 11 after "abc".
    std::memcpy(&value, Take(sizeof value), sizeof value);
    return value;
  }
  std::string GetString() {
    const auto size = Get<std::uint64_t>();
    return std::string(Take(size), size);
  }
  template <class T>
  std::vector<T> GetVector() {
    std::vector<T> items(Get<std::uint64_t>());
    for (T& item : items) item = Get<T>();
    return items;
  }

 private:
  const char* Take(std::size_t size) {
    // pos_ never passes the end, so this subtraction cannot wrap, whereas pos_ + size could for a
    // huge size.
    if (bytes_.size() - pos_ < size) throw std::runtime_error("truncated answer from a child process");
    const char* at = bytes_.data() + pos_;
    pos_ += size;
    return at;
  }

  // Only a reference is kept: the string must outlive the reader.
  const std::string& bytes_;
  std::size_t pos_ = 0;
};

}  // namespace morvane::bench
