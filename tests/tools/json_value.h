// A strict JSON reader for the tool's reports: objects, arrays, strings with escapes, integers,
// true, false and null. Anything else, or trailing text, fails the parse.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zx::test {

// Parses a text into a tree of values by recursive descent: one cursor moves forward over the
// text, and the first character of a value picks its branch. A value's kind tells which of its
// other fields was filled; the rest keep their defaults. No blanks are skipped anywhere, so spaced
// or indented JSON fails. After a failure the tree may be partly filled, so use it only when
// ReadDocument returned true.
struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  std::int64_t number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> members;

  // Null when the name is absent, and for a parsed value that is no object, as its map stays
  // empty. The pointer lasts only as long as this value.
  const JsonValue* find(const std::string& name) const {
    const auto it = members.find(name);
    return it == members.end() ? nullptr : &it->second;
  }
};

class JsonReader {
 public:
  // Keeps a view, so the characters must outlive the reader.
  explicit JsonReader(std::string_view text) : text_(text) {}

  // The one value the text holds, followed by at most a line end.
  bool ReadDocument(JsonValue& value) {
    // The cursor is never rewound, so a reader serves for one document.
    if (!Value(value, 0)) return false;
    if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
    return pos_ == text_.size();
  }

 private:
  static constexpr int kMaxDepth = 32;  // the reports nest three or four levels

  bool Eat(char c) {
    if (pos_ < text_.size() && text_[pos_] == c) return ++pos_, true;
    return false;
  }
  bool Word(std::string_view w) {
    // substr shortens at the end of the text, so a cut-off word compares unequal.
    if (text_.substr(pos_, w.size()) != w) return false;
    pos_ += w.size();
    return true;
  }
  bool String(std::string& out) {
    if (!Eat('"')) return false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      // Without the cast, bytes from 0x80 up would count as negative where char is signed, and be
      // refused here.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (pos_ >= text_.size()) return false;
      const char e = text_[pos_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          if (pos_ + 4 > text_.size()) return false;
          unsigned v = 0;
          for (int i = 0; i < 4; ++i) {
            const char h = text_[pos_++];
            v <<= 4;
            if (h >= '0' && h <= '9') v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
            else return false;
          }
          if (v > 0xFF) return false;  // the tool escapes single bytes only
          out += char(v);
          break;
        }
        default: return false;
      }
    }
    return false;
  }
  bool Value(JsonValue& v, int depth) {
    // Bounds the recursion: the outermost value has depth 0, so depth 32 is still read and 33
    // fails.
    if (depth > kMaxDepth || pos_ >= text_.size()) return false;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      v.kind = JsonValue::Kind::Object;
      if (Eat('}')) return true;
      do {
        std::string name;
        JsonValue member;
        if (!String(name) || !Eat(':') || !Value(member, depth + 1)) return false;
        if (!v.members.emplace(name, std::move(member)).second) return false;  // no repeated names
      } while (Eat(','));
      return Eat('}');
    }
    if (c == '[') {
      ++pos_;
      v.kind = JsonValue::Kind::Array;
      if (Eat(']')) return true;
      do {
        // Parsed in place; nested items go into the item's own vector, so the reference stays
        // valid.
        v.items.emplace_back();
        if (!Value(v.items.back(), depth + 1)) return false;
      } while (Eat(','));
      return Eat(']');
    }
    if (c == '"') return v.kind = JsonValue::Kind::String, String(v.text);
    if (Word("true")) return v.kind = JsonValue::Kind::Bool, v.boolean = true, true;
    if (Word("false")) return v.kind = JsonValue::Kind::Bool, true;
    if (Word("null")) return v.kind = JsonValue::Kind::Null, true;
    const bool negative = Eat('-');
    // Whatever no branch above took ends here, such as a blank, a lone minus or the ] after a
    // trailing comma.
    if (pos_ >= text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return false;
    v.kind = JsonValue::Kind::Number;
    while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') v.number = v.number * 10 + (text_[pos_++] - '0');
    // For -12 the loop builds 1, then 12, and the sign comes last. A fraction stops at its point,
    // which the caller then refuses.
    if (negative) v.number = -v.number;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace zx::test
