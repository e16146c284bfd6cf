// The sign-in command against a recording host: every message, what each failure leaves behind,
// the window's settings, and the completion watch wired to the host's events and windows.
#include "auth_window.h"

#include <gtest/gtest.h>

#include <functional>

#include "processes.h"
#include "recording_host.h"

namespace tidora::shell {
namespace {

namespace fs = std::filesystem;
using testing::RecordingHost;
using testing::TempDir;

// A request that passes every check, which the tests use whole or spoil in one field. Its
// redirect_uri is percent-encoded, so a parser that decoded escapes would change the address.
AuthRequest reddit_request() {
  return {"reddit",
          "https://www.reddit.com/api/v1/authorize?client_id=x&redirect_uri=http%3A%2F%2F127.0.0.1%3A8787%2Fcb",
          "Connect Reddit",
          {"http://127.0.0.1:8787/api/auth/reddit/complete"}};
}

TEST(AuthWindow, AcceptsOnlyTheTwoProviders) {
  for (const char* good : {"reddit", "discord"}) EXPECT_TRUE(validate_auth_provider(good).is_ok()) << good;
  // The refused names cover letter case, outer and inner spaces, an unknown provider, the empty
  // name, path separators and a letter outside ASCII.
  for (const char* bad :
       {"Reddit", "REDDIT", " reddit", "reddit ", "twitter", "", "reddit/../x", "réddit", "red dit"}) {
    EXPECT_EQ(validate_auth_provider(bad).message(), "Unsupported auth provider.") << bad;
  }
}

TEST(AuthWindow, ParsesAbsoluteAddressesAndKeepsEscapes) {
  // Both the escaped space and the escaped slash must come out exactly as they went in.
  EXPECT_EQ(parse_auth_url("https://example.com/?q=a%20b&r=%2F").value(), "https://example.com/?q=a%20b&r=%2F");
  // The scheme is lowercased, so the parsed text can differ from the input even when the address
  // is valid.
  EXPECT_EQ(parse_auth_url("HTTPS://example.com/x").value(), "https://example.com/x");
  EXPECT_TRUE(parse_auth_url("about:blank").is_ok());
  // An address without a scheme is relative, and that includes //host/path, which does name a
  // host.
  for (const char* relative : {"plain words", "/relative/path", "//host/path", ""}) {
    EXPECT_EQ(parse_auth_url(relative).status().message(),
              "Invalid auth URL: URI is not absolute, and no base URI was provided")
        << relative;
  }
  // Ports end at 65535, so 99999 is refused by the parser. The expected text is split into two
  // literals because a hex escape takes in every hex digit after it, and \x98 would otherwise
  // swallow the 99999.
  EXPECT_EQ(parse_auth_url("https://example.com:99999/").status().message(),
            "Invalid auth URL: Port \xE2\x80\x98"
            "99999\xE2\x80\x99 in URI is out of range");
}

TEST(AuthWindow, DataFolderIsPerProviderUnderTheAppDataFolderOrTemp) {
  EXPECT_EQ(auth_data_folder(fs::path("/d/io.tidora.desktop"), "/tmp", "reddit"), "/d/io.tidora.desktop/auth/reddit");
  // Without an application data folder, a tidora level is added so that the auth folder does not
  // sit directly in the shared temporary folder.
  EXPECT_EQ(auth_data_folder(std::nullopt, "/tmp", "discord"), "/tmp/tidora/auth/discord");
  EXPECT_EQ(auth_window_label("reddit"), "tidora-auth-reddit");
}

TEST(AuthWindow, OpensAWindowWithItsSettingsAndDataFolder) {
  TempDir dir;
  RecordingHost host;
  const auto data = dir.path() / "io.tidora.desktop";
  ASSERT_TRUE(open_embedded_authenticator(host, reddit_request(), data, dir.path()).is_ok());
  ASSERT_EQ(host.built.size(), 1u);
  const auto& spec = host.built[0];
  EXPECT_EQ(spec.label, "tidora-auth-reddit");
  // The address went through parse_auth_url on the way, so equality here also shows that the
  // escapes in redirect_uri survived.
  EXPECT_EQ(spec.url, reddit_request().url);
  EXPECT_EQ(spec.title, "Connect Reddit");
  EXPECT_EQ(spec.width, 520);
  EXPECT_EQ(spec.height, 740);
  EXPECT_EQ(spec.min_width, 420);
  EXPECT_EQ(spec.min_height, 560);
  EXPECT_TRUE(spec.resizable && spec.centered && spec.focused);
  // auth_window_spec leaves this flag at its default, which sets the sign-in window apart from the
  // main one.
  EXPECT_FALSE(spec.app_window);
  EXPECT_EQ(spec.data_folder, data / "auth" / "reddit");
  // The command creates the folder itself, including the missing parents, before it asks for the
  // window.
  EXPECT_TRUE(fs::is_directory(data / "auth" / "reddit"));
  EXPECT_TRUE(host.closed.empty());
}

TEST(AuthWindow, CompletionEmitsTheEventClosesTheWindowAndRefusesTheNavigation) {
  TempDir dir;
  RecordingHost host;
  ASSERT_TRUE(open_embedded_authenticator(host, reddit_request(), dir.path(), dir.path()).is_ok());
  // The handler is taken from the recorded settings and called by hand, in place of a web view
  // that navigates.
  const auto& navigate = host.built[0].navigation;
  // Pages of the provider's own site do not start with the completion prefix, so they load and
  // emit nothing.
  EXPECT_TRUE(navigate("https://www.reddit.com/login"));
  EXPECT_TRUE(navigate("https://www.reddit.com/api/v1/authorize?x=1"));
  EXPECT_TRUE(host.events.empty());
  EXPECT_FALSE(navigate("http://127.0.0.1:8787/api/auth/reddit/complete?result=connected"));
  ASSERT_EQ(host.events.size(), 1u);
  EXPECT_EQ(host.events[0].first, "tidora://auth-complete");
  EXPECT_EQ(host.events[0].second, "reddit:connected");
  // The handler asks for a close only if window_exists finds the label, so this also depends on
  // the host counting the window it built as open.
  EXPECT_EQ(host.closed, (std::vector<std::string>{"tidora-auth-reddit"}));
}

// Three windows are open beforehand, but only the one with the same provider's label is closed;
// the other provider's and the main window stay.
TEST(AuthWindow, ReplacesTheProvidersOpenWindow) {
  TempDir dir;
  RecordingHost host;
  host.open = {"tidora-auth-reddit", "tidora-auth-discord", "main"};
  ASSERT_TRUE(open_embedded_authenticator(host, reddit_request(), dir.path(), dir.path()).is_ok());
  EXPECT_EQ(host.closed, (std::vector<std::string>{"tidora-auth-reddit"}));
  EXPECT_EQ(host.built.size(), 1u);
}

TEST(AuthWindow, EachFailureHasItsMessageAndLeavesOnlyEarlierSteps) {
  TempDir dir;
  // Each case spoils one thing in an otherwise good call. closes_old_window records which side of
  // the close request the failure falls on: a bad provider or missing prefixes stop the command
  // before it, while a bad address, folder or build stops it after.
  struct Case {
    const char* what;
    std::function<void(AuthRequest&, RecordingHost&, std::optional<fs::path>&)> change;
    std::string message;
    bool closes_old_window;
  } cases[] = {
      {"provider", [](AuthRequest& r, RecordingHost&, auto&) { r.provider = "Reddit"; }, "Unsupported auth provider.",
       false},
      {"prefixes", [](AuthRequest& r, RecordingHost&, auto&) { r.completion_prefixes.clear(); },
       "Missing auth completion URL.", false},
      {"url", [](AuthRequest& r, RecordingHost&, auto&) { r.url = "reddit.com/login"; },
       "Invalid auth URL: URI is not absolute, and no base URI was provided", true},
      {"folder",
       [&](AuthRequest&, RecordingHost&, std::optional<fs::path>& data) {
         // A regular file is put where a parent folder is needed, so creating the folder fails
         // whatever the user's permissions are.
         testing::write_text(dir.path() / "file", "");
         data = dir.path() / "file" / "io.tidora.desktop";
       },
       "Could not create auth data directory: Not a directory", true},
      {"build", [](AuthRequest&, RecordingHost& host, auto&) { host.build_error = "no display"; },
       "Failed to open auth window: no display", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh host for each case keeps the closed and built records from carrying over, and the
    // label opened here gives the command an old window to close.
    RecordingHost host;
    host.open = {"tidora-auth-reddit"};
    AuthRequest request = reddit_request();
    std::optional<fs::path> data = dir.path() / "data";
    c.change(request, host, data);
    EXPECT_EQ(open_embedded_authenticator(host, request, data, dir.path()).message(), c.message);
    EXPECT_EQ(host.closed.size(), c.closes_old_window ? 1u : 0u);
    // No case may leave a window behind, including the one where the host itself refuses to build
    // it.
    EXPECT_TRUE(host.built.empty());
  }
}

}  // namespace
}  // namespace tidora::shell
