#include "mongo/UMongoUtil.h"

#include <optional>

#include "core/ULog.h"
#include "core/UStringUtil.h"
#include "core/USysUtils.h"
#include "mongo/UMongoValueTyper.h"
#include "mongo/bsonUtils.h"

namespace {

// A strict JSON reader that writes what it reads indented, in one pass.
class TJsonIndenter {
 public:
  explicit TJsonIndenter(std::string_view text) : FText(text) {}

  std::optional<std::string> Run() {
    SkipBlanks();
    if (!Value(0)) return std::nullopt;
    SkipBlanks();
    if (FPos != FText.size()) return std::nullopt;
    return std::move(FOut);
  }

 private:
  static constexpr int kMaxDepth = 500;

  void SkipBlanks() {
    while (FPos < FText.size() &&
           (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r'))
      ++FPos;
  }
  bool Peek(char c) {
    SkipBlanks();
    return FPos < FText.size() && FText[FPos] == c;
  }
  void NewLine(int depth) {
    FOut.push_back('\n');
    FOut.append(static_cast<size_t>(depth) * 2, ' ');
  }

  bool Value(int depth) {
    if (depth > kMaxDepth) return false;
    SkipBlanks();
    if (FPos >= FText.size()) return false;
    char c = FText[FPos];
    if (c == '{') return Container(depth, '}', true);
    if (c == '[') return Container(depth, ']', false);
    if (c == '"') return String();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    for (std::string_view word : {"true", "false", "null"}) {
      if (FText.substr(FPos, word.size()) == word) {
        FOut.append(word);
        FPos += word.size();
        return true;
      }
    }
    return false;
  }

  bool Container(int depth, char close, bool object) {
    ++FPos;
    FOut.push_back(object ? '{' : '[');
    if (Peek(close)) {
      ++FPos;
      FOut.push_back(close);
      return true;
    }
    for (;;) {
      NewLine(depth + 1);
      if (object) {
        SkipBlanks();
        if (FPos >= FText.size() || FText[FPos] != '"' || !String()) return false;
        if (!Peek(':')) return false;
        ++FPos;
        FOut.append(": ");
      }
      if (!Value(depth + 1)) return false;
      if (Peek(',')) {
        ++FPos;
        FOut.push_back(',');
        continue;
      }
      if (!Peek(close)) return false;
      ++FPos;
      NewLine(depth);
      FOut.push_back(close);
      return true;
    }
  }

  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool Hex4(unsigned& value) {
    if (FPos + 4 > FText.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      int h = Hex(FText[FPos + i]);
      if (h < 0) return false;
      value = value * 16 + static_cast<unsigned>(h);
    }
    FPos += 4;
    return true;
  }
  void AppendUtf8(char32_t cp) {
    if (cp < 0x80) {
      FOut.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      FOut.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      FOut.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      FOut.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      FOut.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      FOut.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      FOut.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      FOut.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      FOut.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      FOut.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // Copies a string, writing escaped non-ASCII characters as themselves.
  bool String() {
    ++FPos;
    FOut.push_back('"');
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (c == '"') {
        ++FPos;
        FOut.push_back('"');
        return true;
      }
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        FOut.push_back(c);
        ++FPos;
        continue;
      }
      if (++FPos >= FText.size()) return false;
      char e = FText[FPos];
      if (e == 'u') {
        ++FPos;
        unsigned u = 0;
        if (!Hex4(u)) return false;
        char32_t cp = u;
        if (u >= 0xD800 && u < 0xDC00 && FText.substr(FPos, 2) == "\\u") {
          size_t save = FPos;
          FPos += 2;
          unsigned low = 0;
          if (Hex4(low) && low >= 0xDC00 && low < 0xE000) cp = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
          else FPos = save;
        }
        // Control characters, quotes and lone surrogates stay escaped.
        if (cp < 0x20 || cp == '"' || cp == '\\' || (cp >= 0xD800 && cp < 0xE000))
          FOut.append(Format("\\u%04X", u));
        else
          AppendUtf8(cp);
        continue;
      }
      if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' && e != 'r' && e != 't')
        return false;
      FOut.push_back('\\');
      FOut.push_back(e);
      ++FPos;
    }
    return false;
  }

  bool Number() {
    size_t start = FPos;
    if (FText[FPos] == '-') ++FPos;
    auto digits = [&] {
      size_t s = FPos;
      while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
      return FPos > s;
    };
    if (FPos < FText.size() && FText[FPos] == '0') ++FPos;
    else if (!digits()) return false;
    if (FPos < FText.size() && FText[FPos] == '.') {
      ++FPos;
      if (!digits()) return false;
    }
    if (FPos < FText.size() && (FText[FPos] == 'e' || FText[FPos] == 'E')) {
      ++FPos;
      if (FPos < FText.size() && (FText[FPos] == '+' || FText[FPos] == '-')) ++FPos;
      if (!digits()) return false;
    }
    FOut.append(FText.substr(start, FPos - start));
    return true;
  }

  std::string_view FText;
  size_t FPos = 0;
  std::string FOut;
};

}  // namespace

std::string FormatJson(std::string_view text) {
  std::optional<std::string> indented = TJsonIndenter(text).Run();
  return indented ? std::move(*indented) : std::string(text);
}

std::string ValueToJson(const TVariant& value) {
  if (auto doc = value.As<IBSONDocument>()) return BsonToJson(doc);
  // Any other value: written inside a one-element document, then cut out.
  IBSONDocumentPtr holder = NewBSONDocument();
  holder->Set_Item("v", value);
  std::string json = BsonToJson(holder);
  static constexpr std::string_view kHead = "{\"v\":";
  if (json.size() >= kHead.size() + 1 && json.compare(0, kHead.size(), kHead) == 0)
    return json.substr(kHead.size(), json.size() - kHead.size() - 1);
  return "null";
}

TFindText ParseFindText(std::string_view text) {
  TFindText find;
  find.Collection = Trim(TextBefore(text, ".find"));
  if (find.Collection.compare(0, 3, "db.") == 0) find.Collection.erase(0, 3);

  std::string args = TextAfter(TextAfter(text, ".find"), "(");
  if (args.find(").") != std::string::npos) {
    args = TrimRight(TextBefore(args, ")."));
    if (!args.empty() && args.back() == ')') args.pop_back();
  } else {
    size_t close = args.rfind(')');
    args = close == std::string::npos ? std::string() : args.substr(0, close);
  }

  if (!Trim(args).empty()) {
    std::string separator = RegexFirstMatch(args, "}\\s*,\\s*{");
    if (!separator.empty()) {
      find.QueryJson = TextBefore(args, separator) + "}";
      find.SelectorJson = "{" + TextAfter(args, separator);
    } else {
      find.QueryJson = args;
    }
  }
  return find;
}

void OpenFindQuery(TMongoLinkQuery& query, std::string_view text) {
  TFindText find = ParseFindText(text);
  const std::string& queryJson = find.QueryJson;
  const std::string& selectorJson = find.SelectorJson;
  TLogger& log = TLog::GetGlobalLogger();
  log.Debug("Query: " + std::string(text));
  log.Debug("QueryJson: " + queryJson);
  log.Debug("SelectorJson: " + selectorJson);

  IBSONDocumentPtr queryDoc = queryJson.empty() ? NewBSONDocument() : JsonToBson(queryJson);
  IBSONDocumentPtr selector = selectorJson.empty() ? NewBSONDocument() : JsonToBson(selectorJson);
  query.Query(find.Collection, queryDoc, selector, 0);
}

std::string RunEval(TMongoLink& wire, std::string_view text) {
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("eval", TVariant(text));
  IBSONDocumentPtr reply = wire.Get("$cmd", command);
  bool hasRetval = false;
  for (size_t i = 0; i < reply->SlotCount() && !hasRetval; ++i) {
    std::string_view key;
    const TVariant* value = nullptr;
    hasRetval = reply->Slot(i, key, value) && key == "retval";
  }
  if (!hasRetval) return FormatJson(BsonToJson(reply));
  const TVariant& retval = reply->Get_Item("retval");
  return FormatJson(retval.IsText() ? retval.RawText() : ValueToJson(retval));
}

int32_t RunQueryText(TMongoLink& wire, std::string_view text, TStringList& lines, int32_t count,
                     const TQueryDocumentCallback& onDocument) {
  lines.clear();
  std::string lower = LowerCase(text);
  if (lower.find(".find") == std::string::npos || lower.find(".count(") != std::string::npos) {
    lines.push_back(RunEval(wire, text));
    return 0;
  }
  int32_t limit = 0;
  if (lower.find(".limit(") != std::string::npos) limit = StrToInt(TextBetween(lower, ".limit(", ")"));
  int32_t cap = count > 0 ? count : limit > 0 ? limit : 0;

  TMongoLinkQuery query(wire);
  OpenFindQuery(query, text);
  IBSONDocumentPtr doc = NewBSONDocument();
  int32_t read = 0;
  while ((cap == 0 || read < cap) && query.Next(doc)) {
    lines.push_back(FormatJson(BsonToJson(doc)));
    ++read;
    if (onDocument && !onDocument(read)) break;
  }
  return read;
}

IBSONDocumentPtr DropCollection(TMongoLink& wire, const std::string& collection) {
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("drop", collection);
  TLog::GetGlobalLogger().Debug("RunCommand: {drop:" + QuotedValue(collection) + "}");
  return wire.RunCommand(command);
}
