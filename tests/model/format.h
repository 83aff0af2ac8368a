// Text forms of results, shared by the model's dump and the differential
// driver, so that both sides of a comparison print a value the same way.
#ifndef QORTREE_TESTS_MODEL_FORMAT_H_
#define QORTREE_TESTS_MODEL_FORMAT_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

// "~" for a null text; else the text in quotes, with line feeds, quotes,
// backslashes and other control bytes escaped so that a result is one line.
inline std::string Quote(const std::optional<std::string>& text) {
  if (!text) return "~";
  static const char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char byte : *text) {
    if (byte == '\n') {
      out += "\\n";
    } else if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte >= 0x7f) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out + "\"";
}

inline std::string Quote(const char* text) {
  return text != nullptr ? Quote(std::optional<std::string>(text)) : "~";
}

template <class Int>
std::string FormatIds(const std::vector<Int>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i != 0) out += ',';
    out += std::to_string(ids[i]);
  }
  return out + "]";
}

inline std::string FormatTexts(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i != 0) out += '|';
    out += Quote(texts[i]);
  }
  return out + "]";
}

}  // namespace model

#endif  // QORTREE_TESTS_MODEL_FORMAT_H_
