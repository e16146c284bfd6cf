/*
 * Builds the sample Discord data from a seed and turns its messages and channels into JSON. One
 * random generator and one rising sequence number run through the nested guild, channel and
 * message loops, so the order of the draws is part of the result: an extra draw or channel can
 * change what is generated after it. Times stay in Unix milliseconds until they are packed into an
 * id or printed as text.
 */
#include "discord_data.h"

#include <algorithm>
#include <array>
#include <ctime>

#include "sample_random.h"

namespace tidora::sandbox {
namespace {

constexpr std::int64_t kDiscordEpochMs = 1420070400000LL;

// Prints milliseconds followed by three fixed zeros to fill six digits: 1500 gives
// "1970-01-01T00:00:01.500000+00:00". Expects a time that is not negative.
std::string iso_time(std::int64_t epoch_ms) {
  std::time_t secs = static_cast<std::time_t>(epoch_ms / 1000);
  std::tm tm{};
  gmtime_r(&secs, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d000+00:00", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(epoch_ms % 1000));
  return buf;
}

constexpr std::array<const char*, 14> kLines = {
    "anyone up for a ride on saturday?",
    "here is the photo from yesterday 📷",
    "I pushed the fix, can someone review?",
    "lol same",
    "the meeting moved to 6pm",
    "Grüße aus Berlin!",
    "does anyone have the link to the rules doc?",
    "brb",
    "that build is green now ✅",
    "ありがとうございます！",
    "I'll bring snacks & drinks",
    "check <#general> for the schedule",
    "ok",
    "This is a longer message that explains the plan for next week in some detail, "
    "with enough words to wrap across a few lines in the client."};

constexpr std::array<const char*, 4> kOthers = {"river_otter", "byte_baker", "Mara", "kettle"};

}  // namespace

// One millisecond after Discord's epoch with sequence 2 gives 4194304 + 2 = 4194306, so ids order
// by time first and by sequence within a millisecond. Only the low 12 bits of the sequence count:
// 4096 acts like 0. A time before that epoch would wrap around to a huge id.
std::uint64_t snowflake(std::int64_t epoch_ms, std::uint64_t sequence) {
  return (static_cast<std::uint64_t>(epoch_ms - kDiscordEpochMs) << 22) | (sequence & 0xfff);
}

DiscordWorld make_discord_world(std::uint64_t seed, const std::string& user, std::int64_t end_utc) {
  Random r(seed ^ 0x646973636f7264ULL);
  DiscordWorld w;
  const std::int64_t end_ms = end_utc * 1000;
  // 400 days before the end, well ahead of the 120 days that messages cover, so guilds and
  // channels have older ids than their messages. The LL matters: the product is 34,560,000,000,
  // too large for 32 bits.
  const std::int64_t base_ms = end_ms - 400LL * 86400 * 1000;
  w.bot_id = std::to_string(snowflake(base_ms, 1));
  w.bot_name = "Tidora Sandbox Bot";
  const std::string user_id = std::to_string(snowflake(base_ms - 86400000LL, 2));

  struct GuildPlan {
    const char* name;
    std::vector<const char*> channels;
  };
  const std::vector<GuildPlan> plans = {
      {"Tidora Sample Server", {"general", "random", "photos"}},
      {"Weekend Cyclists", {"rides", "gear-talk"}},
  };
  // Shared by all guilds, channels and messages, so that two of them made in the same millisecond
  // still get different ids.
  std::uint64_t seq = 10;
  for (std::size_t g = 0; g < plans.size(); ++g) {
    DiscordGuild guild{std::to_string(snowflake(base_ms + static_cast<std::int64_t>(g) * 1000, seq++)), plans[g].name};
    // Made before the channels because they store its id as their parent. Its own parent is empty,
    // which becomes null in the JSON.
    DiscordChannel category{std::to_string(snowflake(base_ms + 5000, seq++)), guild.id, "Text Channels", 4, 0, ""};
    w.channels.push_back(category);
    int position = 0;
    for (const char* name : plans[g].channels) {
      DiscordChannel channel{
          std::to_string(snowflake(base_ms + 6000, seq++)), guild.id, name, 0, position++, category.id};
      w.channels.push_back(channel);
      // Messages over the last 120 days, oldest first.
      const int count = 30 + static_cast<int>(r.below(20));
      std::vector<std::int64_t> times;
      for (int i = 0; i < count; ++i) {
        times.push_back(end_ms - static_cast<std::int64_t>(r.below(120ULL * 86400 * 1000)));
      }
      // Sorting before the ids are made lets ids rise along with the list; equal times are told
      // apart by the growing sequence. The message listing relies on this order.
      std::sort(times.begin(), times.end());
      for (std::int64_t t : times) {
        DiscordMessage m;
        m.id = std::to_string(snowflake(t, seq++));
        m.channel_id = channel.id;
        const bool mine = r.chance(0.5);
        m.author_id = mine ? user_id : std::to_string(snowflake(base_ms - 1000, 100 + r.below(4)));
        m.author_name = mine ? user : kOthers[r.below(kOthers.size())];
        m.content = kLines[r.below(kLines.size())];
        m.timestamp = iso_time(t);
        w.messages.push_back(std::move(m));
      }
    }
    // Takes the position after the last text channel: with three of them at 0 to 2, it gets 3.
    DiscordChannel voice{std::to_string(snowflake(base_ms + 7000, seq++)), guild.id, "Voice", 2, position, category.id};
    w.channels.push_back(voice);
    // Moved only now, because guild.id is read for each channel above.
    w.guilds.push_back(std::move(guild));
  }
  return w;
}

// The guild id is passed in because a message stores only its channel. The deleted flag is not
// written out, so callers have to leave deleted messages out themselves.
nlohmann::json discord_message_json(const DiscordMessage& m, const std::string& guild_id) {
  return {{"id", m.id},
          {"type", 0},
          {"channel_id", m.channel_id},
          {"guild_id", guild_id},
          {"author",
           {{"id", m.author_id},
            {"username", m.author_name},
            {"global_name", m.author_name},
            {"discriminator", "0"},
            {"avatar", nullptr}}},
          {"content", m.content},
          {"timestamp", m.timestamp},
          {"edited_timestamp", nullptr},
          {"tts", false},
          {"mention_everyone", false},
          {"mentions", nlohmann::json::array()},
          {"attachments", nlohmann::json::array()},
          {"embeds", nlohmann::json::array()},
          {"pinned", false},
          {"flags", 0}};
}

nlohmann::json discord_channel_json(const DiscordChannel& c) {
  nlohmann::json j = {{"id", c.id},
                      {"type", c.type},
                      {"guild_id", c.guild_id},
                      {"name", c.name},
                      {"position", c.position},
                      {"nsfw", false},
                      {"permission_overwrites", nlohmann::json::array()}};
  // Both branches are wrapped as json so that the conditional has one type; an empty parent
  // becomes null, not "".
  j["parent_id"] = c.parent_id.empty() ? nlohmann::json(nullptr) : nlohmann::json(c.parent_id);
  return j;
}

}  // namespace tidora::sandbox
