// PString: a length-prefixed byte string of at most 255 bytes, in fixed
// storage. Appending past the capacity cuts silently, as the reader's strings
// always did; nothing here allocates.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace quire {

class PString {
 public:
  static constexpr int kCapacity = 255;

  constexpr PString() = default;
  // Implicit from text so that literals can be passed where a PString is
  // wanted; longer text is cut to 255 bytes.
  PString(std::string_view text) { Append(text); }  // NOLINT
  PString(const char* text) : PString(std::string_view(text)) {}  // NOLINT

  int size() const { return length_; }
  bool empty() const { return length_ == 0; }
  const uint8_t* data() const { return bytes_; }
  uint8_t* data() { return bytes_; }
  // 0-based access; callers keep i below size().
  uint8_t operator[](int i) const { return bytes_[i]; }
  uint8_t& operator[](int i) { return bytes_[i]; }
  uint8_t back() const { return bytes_[length_ - 1]; }

  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_), length_);
  }
  std::string str() const { return std::string(view()); }

  void clear() { length_ = 0; }
  void push_back(uint8_t b) {
    if (length_ < kCapacity) bytes_[length_++] = b;
  }
  void pop_back() {
    if (length_ > 0) --length_;
  }
  // Appends as much of the text as fits.
  void Append(std::string_view text) {
    const int room = kCapacity - length_;
    const int n = std::min<int>(room, static_cast<int>(text.size()));
    if (n > 0) std::memcpy(bytes_ + length_, text.data(), static_cast<size_t>(n));
    length_ = static_cast<uint8_t>(length_ + std::max(n, 0));
  }
  void Append(const PString& other) { Append(other.view()); }
  // A literal would otherwise be ambiguous between the two above.
  void Append(const char* text) { Append(std::string_view(text)); }
  // Appends n copies of b, as many as fit.
  void AppendRepeated(uint8_t b, int n) {
    while (n-- > 0 && length_ < kCapacity) bytes_[length_++] = b;
  }
  // Shortens to at most n bytes.
  void Cut(int n) {
    if (n < length_) length_ = static_cast<uint8_t>(std::max(n, 0));
  }
  // Sets the length directly (bytes beyond the old length keep whatever they
  // held); used where the stored length byte is the string's own.
  void SetLength(int n) { length_ = static_cast<uint8_t>(std::clamp(n, 0, kCapacity)); }
  void Insert(int pos, uint8_t b) {  // 0-based; refused when full
    if (length_ >= kCapacity || pos < 0 || pos > length_) return;
    std::memmove(bytes_ + pos + 1, bytes_ + pos, static_cast<size_t>(length_ - pos));
    bytes_[pos] = b;
    ++length_;
  }
  void Erase(int pos) {  // 0-based; nothing when pos is past the end
    if (pos < 0 || pos >= length_) return;
    std::memmove(bytes_ + pos, bytes_ + pos + 1, static_cast<size_t>(length_ - pos - 1));
    --length_;
  }

  friend bool operator==(const PString& a, const PString& b) { return a.view() == b.view(); }
  friend bool operator==(const PString& a, std::string_view b) { return a.view() == b; }
  friend bool operator==(const PString& a, const char* b) { return a.view() == b; }

 private:
  uint8_t length_ = 0;
  uint8_t bytes_[kCapacity] = {};
};

inline PString operator+(PString a, std::string_view b) {
  a.Append(b);
  return a;
}
inline PString operator+(PString a, const PString& b) {
  a.Append(b);
  return a;
}

}  // namespace quire
