/*
 * Runs shell-style query text such as db.users.find({}).sort({"a": 1}) and hands over the results
 * as indented JSON. ParseQueryText splits the text into a collection and its calls; a recognised
 * find, count, distinct or aggregate goes to its own runner, and other text goes whole to the
 * server's eval. The runners share one TResultSink, which holds the running count and the cap and
 * whose Add answers whether to go on. Results pass through FormatJson, which returns text it
 * cannot read unchanged.
 */
#include "mongo/UMongoUtil.h"

#include <cstdint>
#include <cstdlib>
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
  // Only a view is kept, so the text must outlive the indenter.
  explicit TJsonIndenter(std::string_view text) : FText(text) {}

  // The whole text must be one value with nothing but blanks around it: "{} {}" gives nothing.
  // FOut is moved out at the end, so an indenter is good for one run.
  std::optional<std::string> Run() {
    SkipBlanks();
    if (!Value(0)) return std::nullopt;
    SkipBlanks();
    if (FPos != FText.size()) return std::nullopt;
    return std::move(FOut);
  }

 private:
  // Value and Container call each other once per level, so this bounds the use of the stack. The
  // outermost value is at depth 0; one at depth 501 makes the whole run fail.
  static constexpr int kMaxDepth = 500;

  void SkipBlanks() {
    while (FPos < FText.size() &&
           (FText[FPos] == ' ' || FText[FPos] == '\t' || FText[FPos] == '\n' || FText[FPos] == '\r'))
      ++FPos;
  }
  // Moves FPos past blanks but not past c; the caller steps over c itself.
  bool Peek(char c) {
    SkipBlanks();
    return FPos < FText.size() && FText[FPos] == c;
  }
  void NewLine(int depth) {
    FOut.push_back('\n');
    FOut.append(static_cast<size_t>(depth) * 2, ' ');
  }

  // Chooses the reader by the first character. On success FPos stands just after the value; on
  // failure FOut may hold half a result, which Run throws away.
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
      // Only the beginning is compared. "nullx" passes here, but the caller then finds x where a
      // comma, a closing bracket or the end has to be, and fails.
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
    // An empty container stays on one line, so "[ ]" is written as "[]".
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
        // After a comma another member must follow. "[1,]" fails because Value finds ']' where a
        // value should start.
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
  // FPos moves only when all four digits are valid. "00e9" gives 233.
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
  // Writes one code point in one to four bytes. 0xE9 becomes C3 A9: 0xC0 | 3, then 0x80 | 0x29.
  // The caller keeps lone surrogates away from here, as they have no valid UTF-8 form.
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
      // JSON does not allow raw control characters in a string. Without the cast, bytes of
      // non-ASCII characters would be negative where char is signed and would be refused too.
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
      // The short escapes are checked and copied with their backslash, not decoded.
      FOut.push_back('\\');
      FOut.push_back(e);
      ++FPos;
    }
    return false;
  }

  // Checks the form of the number but copies its characters, so no digits are lost to a
  // conversion.
  bool Number() {
    size_t start = FPos;
    if (FText[FPos] == '-') ++FPos;
    auto digits = [&] {
      size_t s = FPos;
      while (FPos < FText.size() && FText[FPos] >= '0' && FText[FPos] <= '9') ++FPos;
      return FPos > s;
    };
    // A leading zero stands alone. For "01" only "0" is taken, and the caller fails on the "1"
    // that is left.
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

// Text that is not strict JSON comes back exactly as given, so a caller can pass anything.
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
  // The value 5 gives {"v":5}; cutting these five characters and the final brace leaves 5. The cut
  // relies on BsonToJson writing no blank after the colon; with any other beginning the answer is
  // "null".
  static constexpr std::string_view kHead = "{\"v\":";
  if (json.size() >= kHead.size() + 1 && json.compare(0, kHead.size(), kHead) == 0)
    return json.substr(kHead.size(), json.size() - kHead.size() - 1);
  return "null";
}

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Reads "name.name.method(args).method(args)" left to right.
class TChainScanner {
 public:
  explicit TChainScanner(std::string_view text) : T(text) {}

  // Collects plain words as names until the first call, and after that accepts only calls.
  // "db.a.b.find({}).limit(5)" gives the collection "a.b" and the calls find and limit. The loop
  // ends normally only after a call, so "db.users" alone gives nothing.
  std::optional<TQueryText> Run() {
    TQueryText chain;
    std::vector<std::string> names;
    Blanks();
    for (;;) {
      const std::string word = Word();
      if (word.empty()) return std::nullopt;
      Blanks();
      if (P < T.size() && T[P] == '(') {
        TQueryCall call{word, {}};
        if (!Args(call.Args)) return std::nullopt;
        chain.Calls.push_back(std::move(call));
        Blanks();
        // One ';' may close the chain. In "a.find(); b.find()" the b fails the test for '.' below,
        // so the text is not taken as a chain.
        if (P < T.size() && T[P] == ';') {
          ++P;
          Blanks();
        }
        if (P >= T.size()) break;
      } else if (!chain.Calls.empty()) {
        return std::nullopt;  // a property after a call
      } else {
        names.push_back(word);
      }
      if (P >= T.size() || T[P] != '.') return std::nullopt;
      ++P;
      Blanks();
    }
    // The leading "db" is optional. Only the first one is removed, so "db.db.find()" reads the
    // collection "db".
    if (!names.empty() && names.front() == "db") names.erase(names.begin());
    if (names.empty()) {
      // db.getCollection("name").…
      if (chain.Calls.size() < 2 || chain.Calls[0].Method != "getCollection" || chain.Calls[0].Args.size() != 1)
        return std::nullopt;
      // The name must be in matching quotes, single or double. It is taken as written between
      // them, with escapes left undecoded.
      const std::string& arg = chain.Calls[0].Args[0];
      if (arg.size() < 2 || (arg.front() != '"' && arg.front() != '\'') || arg.back() != arg.front())
        return std::nullopt;
      chain.Collection = arg.substr(1, arg.size() - 2);
      // With getCollection removed, Calls[0] is the query itself, as it is for the dotted form.
      // The size test above makes sure one call remains.
      chain.Calls.erase(chain.Calls.begin());
      return chain;
    }
    for (const std::string& name : names) chain.Collection += (chain.Collection.empty() ? "" : ".") + name;
    return chain;
  }

 private:
  void Blanks() {
    while (P < T.size() && IsBlank(T[P])) ++P;
  }
  std::string Word() {
    const size_t start = P;
    while (P < T.size() && T[P] != '.' && T[P] != '(' && T[P] != ')' && T[P] != ';' && !IsBlank(T[P])) ++P;
    return std::string(T.substr(start, P - start));
  }
  // The arguments between the '(' at P and its ')', split at the commas
  // outside brackets and quotes.
  bool Args(std::vector<std::string>& args) {
    // For ({"a":[1,2]}, {"b":1}) the comma in the array is met at depth 2 and passed over, and the
    // one between the documents at depth 0 splits, giving two arguments.
    ++P;
    int depth = 0;
    size_t start = P;
    auto add = [&](size_t end) {
      std::string arg = Trim(T.substr(start, end - start));
      // "()" gives no arguments at all, while "({}, )" gives two, the second empty.
      if (!arg.empty() || !args.empty()) args.push_back(std::move(arg));
    };
    while (P < T.size()) {
      const char c = T[P];
      if (c == '"' || c == '\'') {
        // Brackets and commas inside quotes do not count. A backslash skips the next character, so
        // an escaped quote does not end the text.
        for (++P; P < T.size() && T[P] != c; ++P)
          if (T[P] == '\\') ++P;
        if (P >= T.size()) return false;
      } else if (c == '(' || c == '[' || c == '{') {
        ++depth;
      } else if (c == ')' || c == ']' || c == '}') {
        if (depth == 0) {
          // At depth 0 only ')' can end the list; a stray ']' or '}' fails the scan.
          if (c != ')') return false;
          add(P);
          ++P;
          return true;
        }
        --depth;
      } else if (c == ',' && depth == 0) {
        add(P);
        start = P + 1;
      }
      ++P;
    }
    return false;
  }

  std::string_view T;
  size_t P = 0;
};

// An argument as a value: a document, an array, a text (in double or single
// quotes), a number or a Boolean.
TVariant ArgValue(const std::string& arg) {
  // JSON has no single-quoted text, so it is decoded here: a backslash is dropped and the
  // character after it kept, so 'it\'s' gives it's.
  if (arg.size() >= 2 && arg.front() == '\'' && arg.back() == '\'') {
    std::string text;
    for (size_t i = 1; i + 1 < arg.size(); ++i) {
      if (arg[i] == '\\' && i + 2 < arg.size()) ++i;
      text.push_back(arg[i]);
    }
    return TVariant(std::move(text));
  }
  if (!arg.empty() && arg.front() == '{') return TVariant(JsonToBson(arg));
  // JsonToBson is given a document, so any other argument is wrapped as the member v and taken out
  // again.
  return JsonToBson("{\"v\": " + arg + "}")->Get_Item("v");
}

// The call's document argument at index; an empty document when not given.
IBSONDocumentPtr DocArg(const TQueryCall& call, size_t index) {
  // An argument left empty between commas counts as not given.
  if (index >= call.Args.size() || call.Args[index].empty()) return NewBSONDocument();
  TVariant value = ArgValue(call.Args[index]);
  if (auto doc = value.As<IBSONDocument>()) return doc;
  throw Exception(call.Method + ": " + call.Args[index] + " is not a document");
}

// A missing argument gives 0; arguments after the first are not looked at.
int32_t IntArg(const TQueryCall& call) { return call.Args.empty() ? 0 : StrToInt(call.Args[0]); }

// The command's reply; a refusal raises EMongoCommandError naming the
// command with the server's message.
IBSONDocumentPtr ServerCommand(TMongoLink& wire, const IBSONDocumentPtr& command) {
  TLog::GetGlobalLogger().Debug("RunCommand: " + BsonToJson(command));
  IBSONDocumentPtr reply = wire.Get("$cmd", command);
  // Only an ok equal to 1 counts as success; a reply with any other ok raises below.
  if (reply->Get_Item("ok").EqualsNumber(1)) return reply;
  std::string name;
  std::string_view key;
  const TVariant* value = nullptr;
  // A MongoDB command is named by its first key, which is why the functions here set that key
  // before the others.
  if (command->SlotCount() > 0 && command->Slot(0, key, value)) name = key;
  const TVariant& errmsg = reply->Get_Item("errmsg");
  throw EMongoCommandError("The server refused \"" + name +
                           "\": " + (errmsg.IsNull() ? std::string("no reason given") : errmsg.ToString()));
}

// The caller's line list with its cap and stop, as a sink.
class TLinesSink : public TQueryResultSink {
 public:
  // Keeps references to the list and the callback, so both must outlive the sink.
  TLinesSink(TStringList& lines, const TQueryDocumentCallback& onDocument) : FLines(lines), FOnDocument(onDocument) {}
  bool WantsText() override { return true; }
  bool Add(std::string text) override {
    FLines.push_back(std::move(text));
    // The callback gets the number of the line, counted from 1, and stops the run by answering
    // false. Without a callback the run is not stopped from here.
    return !FOnDocument || FOnDocument(static_cast<int32_t>(++FRead));
  }

 private:
  TStringList& FLines;
  const TQueryDocumentCallback& FOnDocument;
  size_t FRead = 0;
};

// Counts the results into the caller's sink, with the cap.
struct TResultSink {
  TQueryResultSink& Out;
  int32_t Cap;
  int32_t Read = 0;
  // A Cap of 0 means no limit.
  bool Full() const { return Cap > 0 && Read >= Cap; }
  // False once no more are wanted; text is made only when it is wanted.
  template <class MakeText>
  bool Add(MakeText&& text) {
    // Counted before it is handed over, so a result at which the receiver stops is part of the
    // returned count.
    ++Read;
    if (!Out.Add(Out.WantsText() ? text() : std::string())) return false;
    return !Full();
  }
};

// Sort stays null when the chain has no sort; Filter and Projection are set for every chain
// FindChain returns.
struct TFindChain {
  IBSONDocumentPtr Filter, Projection, Sort;
  int32_t Skip = 0;
  int32_t Limit = 0;
  bool Count = false;
  bool CountSkipLimit = false;  // count(true)
};

// The find and its modifiers; nothing when a call is not one of them.
std::optional<TFindChain> FindChain(const TQueryText& q) {
  TFindChain find;
  const TQueryCall& first = q.Calls[0];
  if (!SameText(first.Method, "find") || first.Args.size() > 2) return std::nullopt;
  for (size_t i = 1; i < q.Calls.size(); ++i) {
    const TQueryCall& call = q.Calls[i];
    if (find.Count) return std::nullopt;  // nothing after the count
    // The modifiers may come in any order, and a repeated one replaces the earlier. limit(-5) acts
    // as limit(5); INT32_MIN has no positive counterpart in 32 bits, so it becomes INT32_MAX
    // instead of overflowing.
    if (SameText(call.Method, "sort")) find.Sort = DocArg(call, 0);
    else if (SameText(call.Method, "skip")) find.Skip = IntArg(call);
    else if (SameText(call.Method, "limit")) find.Limit = IntArg(call) == INT32_MIN ? INT32_MAX : std::abs(IntArg(call));
    else if (SameText(call.Method, "pretty")) continue;  // the results are indented anyway
    else if (SameText(call.Method, "count")) {
      find.Count = true;
      // Only the bare word true turns this on; count(1) does not.
      find.CountSkipLimit = !call.Args.empty() && call.Args[0] == "true";
    } else {
      return std::nullopt;
    }
  }
  // Read after the loop, so a chain with a method not listed above goes to eval without its filter
  // having been converted here.
  find.Filter = DocArg(first, 0);
  find.Projection = DocArg(first, 1);
  return find;
}

int32_t RunCount(TMongoLink& wire, const std::string& collection, const TFindChain& find, TResultSink& sink) {
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("count", collection);
  command->Set_Item("query", find.Filter);
  // Skip and limit take part only for count(true). With 100 matches,
  // find().skip(10).limit(5).count() gives 100 and count(true) gives 5.
  if (find.CountSkipLimit && find.Skip > 0) command->Set_Item("skip", find.Skip);
  if (find.CountSkipLimit && find.Limit > 0) command->Set_Item("limit", find.Limit);
  IBSONDocumentPtr reply = ServerCommand(wire, command);
  sink.Add([&] { return FormatJson(ValueToJson(reply->Get_Item("n"))); });
  return sink.Read;
}

int32_t RunFind(TMongoLink& wire, const std::string& collection, const TFindChain& find, TResultSink& sink) {
  // Without a cap from the caller the query's own limit becomes the cap. With limit(3), Add
  // answers false at the third document and the loop ends without asking for a fourth.
  if (sink.Cap == 0) sink.Cap = find.Limit;
  TMongoLinkQuery query(wire);
  query.NumberToSkip = find.Skip;
  query.Limit = find.Limit;
  if (find.Sort && find.Sort->Count() > 0) query.Sort = find.Sort;
  query.Query(collection, find.Filter, find.Projection, 0);
  IBSONDocumentPtr doc = NewBSONDocument();
  // Full is tested before Next, so no document is fetched once the cap is reached.
  while (!sink.Full() && query.Next(doc))
    if (!sink.Add([&] { return FormatJson(BsonToJson(doc)); })) break;
  return sink.Read;
}

int32_t RunDistinct(TMongoLink& wire, const std::string& collection, const TQueryCall& call, TResultSink& sink) {
  const TVariant field = call.Args.empty() ? TVariant() : ArgValue(call.Args[0]);
  // A missing argument is a null value and is refused here as well.
  if (!field.IsText()) throw Exception("distinct: the first argument names the field, in quotes");
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("distinct", collection);
  command->Set_Item("key", field);
  command->Set_Item("query", DocArg(call, 1));
  IBSONDocumentPtr reply = ServerCommand(wire, command);
  const TVariant& values = reply->Get_Item("values");
  // A reply without an array of values counts as no results, not as an error.
  if (!values.IsArray() || !values.RawArray()) return 0;
  for (const TVariant& value : values.RawArray()->Items)
    if (!sink.Add([&] { return FormatJson(ValueToJson(value)); })) break;
  return sink.Read;
}

// aggregate([stages], {options}) or aggregate(stage, stage, ...).
int32_t RunAggregate(TMongoLink& wire, const std::string& collection, const TQueryCall& call, TResultSink& sink) {
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("aggregate", collection);
  IBSONDocumentPtr options;
  TVariant pipeline = call.Args.empty() ? TVariant() : ArgValue(call.Args[0]);
  // An array as the first argument is the whole pipeline, and a second argument holds options.
  // Otherwise each argument is one stage, and no arguments make an empty pipeline.
  if (pipeline.IsArray()) {
    if (call.Args.size() > 2) throw Exception("aggregate: a pipeline and at most one options document");
    if (call.Args.size() == 2) options = DocArg(call, 1);
  } else {
    std::vector<TVariant> stages;
    for (size_t i = 0; i < call.Args.size(); ++i) stages.emplace_back(DocArg(call, i));
    pipeline = VarArrayOf(varVariant, std::move(stages));
  }
  command->Set_Item("pipeline", pipeline);
  IBSONDocumentPtr cursorOptions = NewBSONDocument();
  if (options) {
    for (size_t i = 0; i < options->SlotCount(); ++i) {
      std::string_view key;
      const TVariant* value = nullptr;
      if (!options->Slot(i, key, value)) continue;
      // Held back so that the command gets its cursor member once, below, whether or not the
      // options name one. A cursor option that is not a document is ignored, and the empty
      // document is sent.
      if (key == "cursor") {
        if (auto given = value->As<IBSONDocument>()) cursorOptions = given;
      } else {
        command->Set_Item(key, *value);
      }
    }
  }
  command->Set_Item("cursor", cursorOptions);

  IBSONDocumentPtr reply = ServerCommand(wire, command);
  int64_t cursorId = 0;
  bool more = true;
  const char* batchName = "firstBatch";
  while (more) {
    // The first reply carries firstBatch and replies to getMore carry nextBatch. The cursor id is
    // read anew from each reply, and 0 means the server has nothing more.
    auto cursor = reply->Get_Item("cursor").As<IBSONDocument>();
    if (!cursor) throw EMongoException("aggregate: the server's reply has no cursor");
    cursorId = cursor->Get_Item("id").ToInt64();
    const TVariant& batch = cursor->Get_Item(batchName);
    if (batch.IsArray() && batch.RawArray()) {
      for (const TVariant& item : batch.RawArray()->Items) {
        auto doc = item.As<IBSONDocument>();
        if (!sink.Add([&] { return FormatJson(doc ? BsonToJson(doc) : ValueToJson(item)); })) {
          more = false;
          break;
        }
      }
    }
    // Leaving with a cursor id other than 0 means the sink stopped early, and the cursor is then
    // closed below.
    if (!more || cursorId == 0) break;
    IBSONDocumentPtr getMore = NewBSONDocument();
    getMore->Set_Item("getMore", cursorId);
    getMore->Set_Item("collection", collection);
    reply = ServerCommand(wire, getMore);
    batchName = "nextBatch";
  }
  if (cursorId != 0) {
    // Results left unread: the server may let the cursor go now.
    IBSONDocumentPtr kill = NewBSONDocument();
    kill->Set_Item("killCursors", collection);
    kill->Set_Item("cursors", VarArrayOf(varInt64, {TVariant(cursorId)}));
    // Sent with Get and not ServerCommand, so a refusal in the reply raises nothing. The results
    // are already with the caller, so a failure to clean up must not turn the run into an error.
    try {
      wire.Get("$cmd", kill);
    } catch (const EMongoException&) {
      // It times out on the server by itself.
    }
  }
  return sink.Read;
}

}  // namespace

std::optional<TQueryText> ParseQueryText(std::string_view text) {
  std::optional<TQueryText> chain = TChainScanner(text).Run();
  // The collection can still be empty here, as after getCollection("").
  if (chain && (chain->Collection.empty() || chain->Calls.empty())) return std::nullopt;
  return chain;
}

std::string RunEval(TMongoLink& wire, std::string_view text) {
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("eval", TVariant(text));
  IBSONDocumentPtr reply = ServerCommand(wire, command);
  bool hasRetval = false;
  // Looks through the keys so that a retval of null, which is a result, is told apart from a reply
  // with no retval, which is shown whole.
  for (size_t i = 0; i < reply->SlotCount() && !hasRetval; ++i) {
    std::string_view key;
    const TVariant* value = nullptr;
    hasRetval = reply->Slot(i, key, value) && key == "retval";
  }
  if (!hasRetval) return FormatJson(BsonToJson(reply));
  const TVariant& retval = reply->Get_Item("retval");
  // A text result is passed on without added quotes: it is indented if it is itself JSON and
  // otherwise shown as it is.
  return FormatJson(retval.IsText() ? retval.RawText() : ValueToJson(retval));
}

namespace {
int32_t RunQueryTextInto(TMongoLink& wire, std::string_view text, TQueryResultSink& results, int32_t count) {
  TLog::GetGlobalLogger().Debug("Query: " + std::string(text));
  // A negative count means no cap, like 0.
  TResultSink sink{results, count > 0 ? count : 0};
  if (std::optional<TQueryText> q = ParseQueryText(text)) {
    const TQueryCall& first = q->Calls[0];
    // Tried first, as it also covers find(...).count(). The tests after it accept a single call
    // only, so a longer chain such as distinct(...).sort() goes to eval.
    if (std::optional<TFindChain> find = FindChain(*q))
      return find->Count ? RunCount(wire, q->Collection, *find, sink) : RunFind(wire, q->Collection, *find, sink);
    if (q->Calls.size() == 1 && SameText(first.Method, "count") && first.Args.size() <= 1) {
      // A plain count(filter) is a find chain with only its filter set, so no skip or limit is
      // sent.
      TFindChain all;
      all.Filter = DocArg(first, 0);
      return RunCount(wire, q->Collection, all, sink);
    }
    if (q->Calls.size() == 1 && SameText(first.Method, "distinct") && first.Args.size() <= 2)
      return RunDistinct(wire, q->Collection, first, sink);
    if (q->Calls.size() == 1 && SameText(first.Method, "aggregate"))
      return RunAggregate(wire, q->Collection, first, sink);
  }
  // The eval result goes straight to the receiver, past the cap, and the answer is 0 although one
  // text was added.
  results.Add(RunEval(wire, text));
  return 0;
}
}  // namespace

int32_t RunQueryText(TMongoLink& wire, std::string_view text, TStringList& lines, int32_t count,
                     const TQueryDocumentCallback& onDocument) {
  // Emptied before the query runs, so a query that raises does not leave the previous query's
  // lines behind.
  lines.clear();
  TLinesSink sink(lines, onDocument);
  return RunQueryTextInto(wire, text, sink, count);
}

int32_t RunQueryText(TMongoLink& wire, std::string_view text, TQueryResultSink& results) {
  // No cap from the caller, though a limit in the query text still holds.
  return RunQueryTextInto(wire, text, results, 0);
}

IBSONDocumentPtr DropCollection(TMongoLink& wire, const std::string& collection) {
  IBSONDocumentPtr command = NewBSONDocument();
  command->Set_Item("drop", collection);
  TLog::GetGlobalLogger().Debug("RunCommand: {drop:" + QuotedValue(collection) + "}");
  // The reply goes back as RunCommand gives it; its ok member is not examined here, as
  // ServerCommand would do.
  return wire.RunCommand(command);
}
