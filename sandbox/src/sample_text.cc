/*
 * Composes bodies and titles from fixed phrase tables, using the caller's generator. A body draws
 * its length class, is built from joined sentences and paragraphs, may gain a Unicode line and a
 * Markdown snippet, and is then cut to the limit. The generator is the only shared state, so the
 * number and order of draws and the tables' size and order shape the output: changing one alters
 * the texts that follow.
 */
#include "sample_text.h"

#include <array>
#include <cctype>

namespace tidora::sandbox {
namespace {

// Plain ASCII throughout, which lets sentence() capitalise a word by its first byte alone.
constexpr std::array<const char*, 96> kWords = {
    "the",     "a",        "I",       "think",    "really",   "just",    "never",    "always", "tried",  "found",
    "works",   "better",   "because", "when",     "you",      "your",    "build",    "recipe", "camera", "lens",
    "light",   "kernel",   "driver",  "compiler", "template", "pointer", "bike",     "chain",  "wheel",  "route",
    "game",    "board",    "dice",    "rules",    "history",  "source",  "question", "answer", "point",  "time",
    "year",    "week",     "morning", "evening",  "weekend",  "friend",  "old",      "new",    "small",  "large",
    "quick",   "slow",     "honest",  "simple",   "strange",  "good",    "bad",      "worth",  "price",  "shop",
    "market",  "city",     "river",   "road",     "update",   "version", "release",  "bug",    "fix",    "issue",
    "test",    "config",   "flour",   "butter",   "oven",     "pan",     "salt",     "garlic", "tomato", "onion",
    "shutter", "aperture", "film",    "print",    "frame",    "photo",   "trip",     "map",    "and",    "but",
    "so",      "with",     "without", "about",    "maybe",    "still"};

constexpr std::array<const char*, 10> kOneWord = {"Thanks!", "This.", "+1",     "Agreed.", "😂",
                                                  "Same",    "Nope.", "Danke!", "Exactly", "lol"};

constexpr std::array<const char*, 10> kUnicode = {"Grüße aus München, naïve café crème.",
                                                  "日本語のテキストも大丈夫です。",
                                                  "Привет, как дела?",
                                                  "emoji test 🎉🚲📷✨",
                                                  "עברית מימין לשמאל",
                                                  "مرحبا بالعالم",
                                                  "Zoë's façade — “quoted” text…",
                                                  "Ελληνικά γράμματα: αβγδ",
                                                  "한국어 문장입니다.",
                                                  "naïve résumé: ½ cup, 3 °C, 20 € ±1"};

constexpr std::array<const char*, 6> kGerman = {"Ich habe das auch so erlebt, ehrlich gesagt.",
                                                "Weiß jemand, wo man das in Köln bekommt?",
                                                "Das Wetter heute ist wieder typisch.",
                                                "Schöne Grüße aus Hamburg!",
                                                "Die Bahn war natürlich verspätet.",
                                                "Genau das habe ich gesucht, danke."};

constexpr std::array<const char*, 6> kJapanese = {"区役所での手続きは思ったより簡単でした。",
                                                  "このラーメン屋はおすすめです！",
                                                  "在留カードの更新はどのくらいかかりますか？",
                                                  "電車の中は静かにしましょう。",
                                                  "東京の夏は本当に暑いですね。",
                                                  "日本語の勉強を続けています。"};

// Drops the bytes of a non-ASCII character at the end of `s`, whole or cut, so that a cut never
// leaves half a UTF-8 sequence.
void drop_non_ascii_tail(std::string& s) {
  while (!s.empty() && (static_cast<unsigned char>(s.back()) & 0xC0) == 0x80) s.pop_back();
  // The loop has removed the continuation bytes, so a lead byte may remain. For "a" followed by
  // "ü" (C3 BC), a whole character loses BC and then C3, while one cut after C3 loses just C3;
  // both leave "a".
  if (!s.empty() && (static_cast<unsigned char>(s.back()) & 0x80)) s.pop_back();
}

std::string sentence(Random& r, std::string_view lang) {
  // The language test comes first, so English text spends no draw here. German and Japanese
  // sentences that miss their chance, about 30% and 40%, fall through to English words.
  if (lang == "de" && r.chance(0.7)) return kGerman[r.below(kGerman.size())];
  if (lang == "ja" && r.chance(0.6)) return kJapanese[r.below(kJapanese.size())];
  int n = 5 + static_cast<int>(r.below(14));
  std::string s;
  for (int i = 0; i < n; ++i) {
    std::string w = kWords[r.below(kWords.size())];
    if (i == 0) w[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(w[0])));
    if (!s.empty()) s += ' ';
    s += w;
  }
  // The full stop is listed twice to get half of the draws; the other two get a quarter each.
  static constexpr std::array<const char*, 4> kEnd = {".", ".", "?", "!"};
  s += kEnd[r.below(kEnd.size())];
  return s;
}

std::string paragraph(Random& r, std::string_view lang, int sentences) {
  std::string p;
  for (int i = 0; i < sentences; ++i) {
    if (!p.empty()) p += ' ';
    p += sentence(r, lang);
  }
  return p;
}

// Markdown flourishes that exercise escaping and rendering: emphasis, links, lists, and the
// characters Reddit entity-escapes without raw_json.
std::string flourish(Random& r) {
  // The default takes draw 5, so adding a case means raising the bound too.
  switch (r.below(6)) {
    case 0: return "**Edit:** thanks for the answers & tips!";
    case 1: return "See [the docs](https://example.com/docs?a=1&b=2) for more.";
    case 2: return "* first point\n* second point\n* third <point>";
    case 3: return "> quoted from above\n\nI disagree.";
    case 4: return "`std::vector<int> v;` compiles & runs fine.";
    default: return "Score: 3 > 2 && 1 < 2";
  }
}

}  // namespace

std::string sample_body(Random& r, std::string_view lang, std::size_t max_len) {
  // One draw picks the length class: 8% one word, 22% a single sentence, 45% a paragraph of 2 to 5
  // sentences, 20% 2 to 6 paragraphs and 5% long-form. A roll of 0.50 lands in the third.
  double roll = r.unit();
  std::string body;
  if (roll < 0.08) {
    body = kOneWord[r.below(kOneWord.size())];
  } else if (roll < 0.30) {
    body = paragraph(r, lang, 1);
  } else if (roll < 0.75) {
    body = paragraph(r, lang, 2 + static_cast<int>(r.below(4)));
  } else if (roll < 0.95) {
    int paras = 2 + static_cast<int>(r.below(5));
    for (int i = 0; i < paras; ++i) {
      if (!body.empty()) body += "\n\n";
      body += paragraph(r, lang, 3 + static_cast<int>(r.below(5)));
    }
  } else {
    // Long-form: several thousand characters.
    std::size_t target = 2000 + r.below(6000);
    // The target is 2000 to 7999 bytes and whole paragraphs are added, so the body may end past
    // it: at 1950 of 2000, another 4 to 9 sentences follow.
    while (body.size() < target) {
      if (!body.empty()) body += "\n\n";
      body += paragraph(r, lang, 4 + static_cast<int>(r.below(6)));
    }
  }
  // The roll test short-circuits, so a one-word body spends no draw on either extra; a longer one
  // may get both.
  if (roll >= 0.08 && r.chance(0.15)) body += "\n\n" + std::string(kUnicode[r.below(kUnicode.size())]);
  if (roll >= 0.08 && r.chance(0.15)) body += "\n\n" + flourish(r);
  // The limit counts bytes, so resize() may split a character. A body within the limit is not
  // trimmed and keeps a final emoji.
  if (body.size() > max_len) {
    body.resize(max_len);
    drop_non_ascii_tail(body);
  }
  return body;
}

std::string sample_title(Random& r, std::string_view lang) {
  std::string t = sentence(r, lang);
  if (t.size() > 120) t.resize(120);
  drop_non_ascii_tail(t);
  return t;
}

}  // namespace tidora::sandbox
