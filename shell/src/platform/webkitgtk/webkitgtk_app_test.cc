// The shell's windows under Xvfb: the test build of the shell (the release shell plus its test
// hook) runs from a temporary install layout whose runtime is a stand-in service, on a port of the
// test's own, with its data in the temporary folder. The tests drive the real main page through
// the hook and watch the stand-in service's process.
#include <httplib.h>
#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "processes.h"

namespace tidora::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::Child;
using testing::TempDir;

// The limit of a wait_for without one of its own, and so of request and eval too. A script run in
// a page must finish within it, which is why the polling loops in the page scripts stop well
// short, at 5 s.
constexpr auto kAnswerTimeout = 20s;

// A temporary install tree: bin/tidora_test_shell, bin/tidora-node (the stand-in service) and
// lib/tidora/resources/tidora-api/server/index.mjs.
struct Layout {
  // Declared first because the paths below are built from it in their initialisers, and members
  // are initialised in the order of their declaration.
  TempDir dir;
  fs::path bin = dir.path() / "bin";
  fs::path data = dir.path() / "data";
  // Follows from XDG_DATA_HOME, which Shell::environment points at `data`. The tests look here for
  // the service's logs, settings.json and the sign-in windows' auth folders.
  fs::path process_directory = data / "io.tidora.desktop";

  fs::path browser_log = dir.path() / "browser.log";

  // Without the runtime, bin/ holds the shell alone, which is how a test reaches the setup failure
  // for a missing service program.
  explicit Layout(bool with_runtime = true) {
    fs::create_directories(bin);
    // The person's browser: a desktop entry for web addresses that writes down what it was given.
    const fs::path browser = dir.path() / "browser";
    // The script appends with >>, so a second opened link does not erase the first and a test can
    // look for both.
    testing::write_text(browser, "#!/bin/sh\necho \"$1\" >> '" + browser_log.string() + "'\n");
    // A freshly written file has no execute permission, and the desktop entry's Exec line names
    // this script directly.
    fs::permissions(browser, fs::perms::owner_all);
    // Desktop entries are looked up in the applications folder under XDG_DATA_HOME. The entry has
    // to claim both schemes, as the tests open an http and an https link.
    testing::write_text(data / "applications" / "test-browser.desktop",
                        "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + browser.string() +
                            " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
    // Makes the entry above the default for both schemes. It lies under `config` because
    // environment() sets XDG_CONFIG_HOME to that folder, which keeps the real user's browser out
    // of the tests.
    testing::write_text(dir.path() / "config" / "mimeapps.list",
                        "[Default Applications]\nx-scheme-handler/http=test-browser.desktop\n"
                        "x-scheme-handler/https=test-browser.desktop\n");
    fs::copy_file(TEST_SHELL_PATH, bin / "tidora_test_shell");
    // The copy gives the service a program path that belongs to this layout alone. ~Shell compares
    // that path with a process's command line before it kills anything.
    if (with_runtime) fs::copy_file(FAKE_LISTENER_PATH, bin / "tidora-node");
    testing::write_text(dir.path() / "lib" / "tidora" / "resources" / "tidora-api" / "server" / "index.mjs",
                        "export default {};\n");
  }
};

// The test shell, started on API port PORT, spoken to through its hook.
class Shell {
 public:
  // DISPLAY_OVERRIDE is a whole entry such as "DISPLAY=", not just a value. LAYOUT is kept by
  // reference, so it must be declared before the Shell in a test and outlive it. Standard error is
  // merged into the lines so that wait_for and transcript also see the shell's messages.
  Shell(const Layout& layout, int port, const std::string& display_override = "",
        const std::vector<std::string>& extra_env = {})
      : layout_(layout),
        child_({(layout.bin / "tidora_test_shell").string()}, environment(layout, port, display_override, extra_env),
               layout.dir.path(), /*merge_stderr=*/true) {}

  // Ends the shell as the person would (SIGTERM closes the main window, which stops the service),
  // and makes sure no stand-in service of this layout outlives the test.
  ~Shell() {
    // Tests that already ended the shell themselves skip the signal, but the search for a
    // left-over service below still runs for them.
    if (child_.running()) {
      kill(child_.pid(), SIGTERM);
      child_.wait(10s);
    }
    const std::string log = testing::read_text(layout_.process_directory / "tidora-api.stdout.log");
    if (log.starts_with("pid ")) {
      const pid_t service = std::stoi(log.substr(4));
      // The process number alone proves nothing, since the system may have given it to another
      // process by now. The command line starts with the program's path, so only a process run
      // from this layout's own tidora-node is reported and killed.
      const std::string command = testing::read_text("/proc/" + std::to_string(service) + "/cmdline");
      if (command.starts_with((layout_.bin / "tidora-node").string())) {
        // Recorded as a failure of the running test as well as cleaned up, so every test that uses
        // a Shell also checks that its service was stopped.
        ADD_FAILURE() << "the stand-in service outlived the shell";
        kill(service, SIGKILL);
      }
    }
  }

  Child& child() { return child_; }

  // The bus address leads nowhere on purpose. The shell is a unique application on the session
  // bus, so on a shared bus a second test shell would activate the first and end. Tests that want
  // this behaviour pass their own address in EXTRA.
  static std::vector<std::string> environment(const Layout& layout, int port, const std::string& display_override,
                                              const std::vector<std::string>& extra) {
    std::vector<std::string> env = {display_override.empty() ? "TIDORA_TEST=1" : display_override,
                                    "XDG_DATA_HOME=" + layout.data.string(),
                                    "XDG_CACHE_HOME=" + (layout.dir.path() / "cache").string(),
                                    "XDG_CONFIG_HOME=" + (layout.dir.path() / "config").string(),
                                    "TIDORA_TEST_API_PORT=" + std::to_string(port),
                                    "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent",
                                    "GDK_BACKEND=x11",
                                    "LC_ALL=C.UTF-8"};
    // An extra entry replaces the one of the same name above (a test's own session bus).
    std::erase_if(env, [&](const std::string& entry) {
      // Only the text before the first "=" is compared, because values may contain that sign too:
      // "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent" has the name DBUS_SESSION_BUS_ADDRESS.
      const std::string name = entry.substr(0, entry.find('='));
      return std::any_of(extra.begin(), extra.end(),
                         [&](const std::string& added) { return added.substr(0, added.find('=')) == name; });
    });
    // Appended after the erase above, so each name that EXTRA sets occurs with the test's value
    // and not also with the default.
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
  }

  // The first line starting with PREFIX that no earlier wait took, read already or still to come.
  std::optional<std::string> wait_for(const std::string& prefix, std::chrono::milliseconds timeout = kAnswerTimeout) {
    // Lines read while waiting for something else are searched first. An event that arrived before
    // the answer to a request is therefore still found by a later wait, and tests need not guess
    // the order of the two.
    const auto& lines = child_.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
      if (!taken_.count(i) && lines[i].starts_with(prefix)) {
        // The index is remembered and not the text, so two equal lines count as two events.
        // Waiting twice for the same "loaded" line really waits for a second load.
        taken_.insert(i);
        return lines[i];
      }
    }
    auto line = child_.wait_for_line([&](const std::string& l) { return l.starts_with(prefix); }, timeout);
    // Relies on wait_for_line stopping at the line that matched, so that this line is the last one
    // read. If it read further, a wrong index would be marked and the same line could be returned
    // twice.
    if (line) taken_.insert(child_.lines().size() - 1);
    return line;
  }

  void wait_loaded() { ASSERT_TRUE(wait_for("loaded main tidora://localhost/").has_value()) << transcript(); }

  // Sends one request under a fresh number and waits for the line that starts with it. The blank
  // after the number is part of the prefix: without it, the wait for answer 1 would also accept a
  // line starting with "12 ".
  json request(const std::string& text) {
    const std::string id = std::to_string(++next_id_);
    child_.write_line(id + " " + text);
    const auto line = wait_for(id + " ");
    if (!line) {
      ADD_FAILURE() << "no answer to: " << text << "\n" << transcript();
      return json();
    }
    // With exceptions turned off, an answer that is not JSON becomes a discarded value, so it
    // shows up as a failed comparison and does not end the test program with an exception.
    return json::parse(line->substr(id.size() + 1), nullptr, false);
  }

  // Runs an async function body in LABEL's page; its value, or the error text as {"error": …}.
  json eval(const std::string& label, const std::string& body) {
    // Dumping the body as a JSON string escapes its line breaks, which keeps a script of many
    // lines on the single line that the protocol allows.
    const json answer = request("eval " + label + " " + json(body).dump());
    // A script that failed comes back as an object with "error". Tests whose scripts return an
    // object check for that key first, so that the script's message is printed and not a row of
    // failed fields.
    if (!answer.value("ok", false)) return {{"error", answer.value("error", "")}};
    return answer["value"];
  }

  // Asks for the whole list each time, so repeated calls follow a window as it changes. A label
  // without a window gives null, which the tests use to tell whether a window is still there.
  json window(const std::string& label) {
    const json all = request("windows");
    for (const auto& w : all["windows"]) {
      if (w["label"] == label) return w;
    }
    return json();
  }

  // The stand-in service's process id, from its own log.
  pid_t service_pid(const fs::path& process_directory) {
    // Stays 0 when the service has not written its number within 10 s, so callers check for a
    // number above 0 before they use it. Passing 0 on to kill would signal the test's own process
    // group.
    pid_t pid = 0;
    testing::eventually(
        [&] {
          const std::string log = testing::read_text(process_directory / "tidora-api.stdout.log");
          // Skips the four characters of "pid "; stoi then stops at the line's end, so "pid 4321"
          // followed by more log text gives 4321.
          if (log.starts_with("pid ")) pid = std::stoi(log.substr(4));
          return pid > 0;
        },
        10s);
    return pid;
  }

  std::string transcript() const {
    std::string text;
    for (const auto& line : child_.lines()) text += "  | " + line + "\n";
    return text;
  }

 private:
  // Must still exist when the destructor runs, which reads the log and compares program paths
  // through it.
  const Layout& layout_;
  Child child_;
  int next_id_ = 0;
  // Indexes into child_.lines() of the lines already handed to a caller.
  std::set<size_t> taken_;
};

// A loopback HTTP server on a free port that records what reaches it and allows the app's origin.
class RecordingServer {
 public:
  // One request as it arrived. The header fields are empty when the request did not carry them;
  // preflight_method is filled for a cross-origin preflight, which names there the method it asks
  // for.
  struct Seen {
    std::string method, path, origin, preflight_method;
  };

  RecordingServer() {
    // Runs before the routes are looked up, so requests to paths without a route, such as /linked,
    // are recorded as well. Returning Unhandled lets the normal routing go on. The handler runs on
    // the server's threads while the test reads the list, hence the lock.
    server_.set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
      std::lock_guard lock(mutex_);
      seen_.push_back({request.method, request.path, request.get_header_value("Origin"),
                       request.get_header_value("Access-Control-Request-Method")});
      return httplib::Server::HandlerResponse::Unhandled;
    });
    // Grants access to the app's origin alone. Content-Type has to be among the allowed headers
    // because a JSON body is what makes the browser send a preflight in the first place.
    const auto allow = [](const httplib::Request& request, httplib::Response& response) {
      if (request.get_header_value("Origin") == "tidora://localhost") {
        response.set_header("Access-Control-Allow-Origin", "tidora://localhost");
        response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Content-Type");
      }
    };
    server_.Options(".*", [allow](const httplib::Request& request, httplib::Response& response) {
      allow(request, response);
      // A preflight needs a success status, and 204 is one that carries no body.
      response.status = 204;
    });
    server_.Post("/api/echo", [allow](const httplib::Request& request, httplib::Response& response) {
      allow(request, response);
      // The body is spliced in as raw JSON and not as a string: a request of {"n":1} is answered
      // with {"received":{"n":1}}.
      response.set_content(R"({"received":)" + request.body + "}", "application/json");
    });
    server_.Get("/login", [](const httplib::Request&, httplib::Response& response) {
      // Max-Age makes this a lasting cookie. One without a lifetime would end with the browsing
      // session, and the test looks for this cookie's name in the cookie file on disk.
      response.set_header("Set-Cookie", "session=kept; Max-Age=3600; HttpOnly");
      response.set_content("<!doctype html><title>Sign in</title><p>Sign in here", "text/html");
    });
    server_.Get("/start", [](const httplib::Request&, httplib::Response& response) {
      // Sends the sign-in page on to an address that starts with the test's completion prefix, so
      // completion is reached by a server redirect and not by the page itself.
      response.set_redirect("/complete?result=connected");
    });
    server_.Get("/complete", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("done", "text/plain");
    });
    server_.Get("/frame", [](const httplib::Request&, httplib::Response& response) {
      response.set_content("<p>frame", "text/html");
    });
    // Binding before the thread starts means that port_ is set when the constructor returns and
    // base() can be used at once.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~RecordingServer() {
    // The thread sits in listen_after_bind until the server is stopped, so joining first would
    // never return.
    server_.stop();
    thread_.join();
  }

  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<Seen> seen() {
    std::lock_guard lock(mutex_);
    // Hands out a copy, so callers may walk through it without the lock while the server keeps
    // adding requests.
    return seen_;
  }
  bool saw_path(const std::string& path) {
    // Goes through seen() rather than the list itself, since that takes the lock and the mutex
    // cannot be locked twice by one thread.
    for (const auto& s : seen()) {
      if (s.path == path) return true;
    }
    return false;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Seen> seen_;
};

// Ports of this suite's own (18300-18399); nothing listens on them, so the clean-up finds nothing.
int test_port(int offset) { return 18370 + offset; }

TEST(ShellWindows, MainWindowHasItsTitleSizeIconAndMinimumSize) {
  Layout layout;
  Shell shell(layout, test_port(1));
  shell.wait_loaded();
  const json main = shell.window("main");
  ASSERT_FALSE(main.is_null()) << shell.transcript();
  EXPECT_EQ(main["title"], "Tidora");
  EXPECT_EQ(main["width"], 1280);
  EXPECT_EQ(main["height"], 860);
  EXPECT_EQ(main["resizable"], true);
  EXPECT_EQ(main["hasIcon"], true);
  EXPECT_EQ(main["uri"], "tidora://localhost/index.html");
  // The window can be centred only on a screen that holds it. On a screen of 1920 by 1080 the
  // expected corner is ((1920 - 1280) / 2, (1080 - 860) / 2), that is 320 and 110.
  if (main["screenWidth"].get<int>() >= 1280 && main["screenHeight"].get<int>() >= 860) {
    EXPECT_EQ(main["x"], (main["screenWidth"].get<int>() - 1280) / 2);
    EXPECT_EQ(main["y"], (main["screenHeight"].get<int>() - 860) / 2);
  }

  EXPECT_EQ(shell.request("eval main return document.title + ' ' + (1 + 1);"),
            json({{"ok", true}, {"value", "Tidora 2"}}))
      << "a plain body works as well as a quoted one";

  // Kept outside the lambda so that a failure prints the last size seen.
  json resized;
  // A resize takes effect some time after the request is answered, so the size is polled and not
  // read once.
  const auto comes_to = [&](int width, int height) {
    return testing::eventually(
        [&] {
          resized = shell.window("main");
          return resized["width"] == width && resized["height"] == height;
        },
        5s);
  };
  // Asks for less than the window allows; it should stop at its minimum of 960 by 700.
  shell.request("resize main 100 100");
  EXPECT_TRUE(comes_to(960, 700)) << resized.dump();
  shell.request("resize main 2400 1500");  // no upper limit
  EXPECT_TRUE(comes_to(2400, 1500)) << resized.dump();
}

TEST(ShellWindows, BundleIsServedWithItsTypesAndTheUiRuns) {
  Layout layout;
  Shell shell(layout, test_port(2));
  shell.wait_loaded();
  // The script and style addresses are taken from the page itself, so the test does not depend on
  // the bundle's file names. The loop gives the UI module up to 100 times 50 ms, 5 s in all, to
  // draw something into #root; without it the result would depend on how fast the module starts.
  const json page = shell.eval("main", R"(
    const script = document.querySelector('script[type=module]').getAttribute('src');
    const style = document.querySelector('link[rel=stylesheet]').getAttribute('href');
    const answer = async (path) => {
      const r = await fetch(path);
      return { status: r.status, type: r.headers.get('content-type'), csp: r.headers.get('content-security-policy') };
    };
    const root = document.getElementById('root');
    for (let i = 0; i < 100 && root.childElementCount === 0; i++) await new Promise((r) => setTimeout(r, 50));
    return {
      origin: location.origin, secure: isSecureContext,
      drawn: root.childElementCount > 0,
      cspMeta: document.querySelector('meta[http-equiv]') !== null,
      index: await answer('/index.html'), script: await answer(script), style: await answer(style),
      missing: await answer('/assets/missing.js'), other: await answer('/secret/x'),
    };)");
  ASSERT_FALSE(page.contains("error")) << page.dump() << shell.transcript();
  EXPECT_EQ(page["origin"], "tidora://localhost");
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["drawn"], true) << "the UI module ran and drew into #root";
  EXPECT_EQ(page["cspMeta"], false);
  // A header that is absent is read as null in the page, so the null for "csp" states that the
  // answer carries no content security policy header.
  EXPECT_EQ(page["index"], json({{"status", 200}, {"type", "text/html; charset=utf-8"}, {"csp", nullptr}}));
  EXPECT_EQ(page["script"], json({{"status", 200}, {"type", "text/javascript; charset=utf-8"}, {"csp", nullptr}}));
  EXPECT_EQ(page["style"], json({{"status", 200}, {"type", "text/css; charset=utf-8"}, {"csp", nullptr}}));
  EXPECT_EQ(page["missing"]["status"], 404);
  EXPECT_EQ(page["other"]["status"], 404);
}

TEST(ShellWindows, UiReachesALoopbackServiceWithAPreflightAndStaysOnItsOrigin) {
  Layout layout;
  RecordingServer server;
  Shell shell(layout, test_port(3));
  shell.wait_loaded();
  // A POST from another origin with the type application/json is not a simple request, so the
  // browser must ask first with OPTIONS. A form type would have gone out directly and left the
  // preflight untested.
  const json answer =
      shell.eval("main", "const r = await fetch('" + server.base() +
                             "/api/echo', {method: 'POST', headers: {'Content-Type': "
                             "'application/json'}, body: JSON.stringify({n: 1})}); return await r.json();");
  EXPECT_EQ(answer, json({{"received", {{"n", 1}}}})) << shell.transcript();
  const auto seen = server.seen();
  // An ASSERT, because the two entries are indexed right below.
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "OPTIONS");
  EXPECT_EQ(seen[0].origin, "tidora://localhost");
  EXPECT_EQ(seen[0].preflight_method, "POST");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].origin, "tidora://localhost");

  // A frame from elsewhere is never loaded, and the page cannot be moved off the app's origin.
  shell.eval("main",
             "const f = document.createElement('iframe'); f.src = '" + server.base() +
                 "/frame'; document.body.appendChild(f); await new Promise(r => setTimeout(r, 500)); return 0;");
  // The script waited half a second after adding the frame, and the server does have a /frame
  // route, so a frame that was allowed to load would have been recorded by now.
  EXPECT_FALSE(server.saw_path("/frame"));
  // The pause is made in the test and not in the page, since a page that did move would take its
  // running script with it.
  shell.eval("main", "location.href = '" + server.base() + "/login'; return 0;");
  std::this_thread::sleep_for(500ms);
  EXPECT_FALSE(server.saw_path("/login"));
  EXPECT_EQ(shell.window("main")["uri"], "tidora://localhost/index.html");
  // Links the person follows open in their browser; the window stays where it is.
  shell.eval("main", "const a = document.createElement('a'); a.href = '" + server.base() +
                         "/linked'; document.body.appendChild(a); a.click(); return 0;");
  shell.eval("main",
             "const a = document.createElement('a'); a.href = 'https://example.invalid/new'; "
             "a.target = '_blank'; document.body.appendChild(a); a.click(); return 0;");
  // The browser is a separate process started by the desktop, so its log is polled. The line break
  // in each search text makes sure the whole address was written and nothing follows it.
  EXPECT_TRUE(testing::eventually(
      [&] {
        const std::string opened = testing::read_text(layout.browser_log);
        return opened.find(server.base() + "/linked\n") != std::string::npos &&
               opened.find("https://example.invalid/new\n") != std::string::npos;
      },
      10s))
      << testing::read_text(layout.browser_log);
  EXPECT_FALSE(server.saw_path("/linked"));
  EXPECT_EQ(shell.window("main")["uri"], "tidora://localhost/index.html");
  // Checked after the two links have reached the log, so an entry for the earlier move to /login
  // has had at least as long to appear.
  EXPECT_EQ(testing::read_text(layout.browser_log).find("/login"), std::string::npos)
      << "a page that moves itself does not open the browser";

  shell.eval("main", "window.close(); await new Promise(r => setTimeout(r, 300)); return 0;");
  EXPECT_FALSE(shell.window("main").is_null()) << "the page cannot close the app's window";
}

TEST(ShellWindows, BridgeAcceptsOnlyItsCommandWithCheckedArguments) {
  Layout layout;
  Shell shell(layout, test_port(4));
  shell.wait_loaded();
  // `call` turns a refusal into a value, together with its type, so one script can gather them all
  // and the test can see that the bridge rejects with a plain string and not an Error object. Each
  // case departs from `good` in one respect only, so its message can be traced to that one
  // argument.
  const json result = shell.eval("main", R"(
    const call = async (name, args) => {
      try { return { value: await window.__TIDORA_BRIDGE__.invoke(name, args) }; }
      catch (e) { return { type: typeof e, message: e }; }
    };
    const good = { provider: 'reddit', url: 'https://example.invalid/', title: 'T', completionPrefixes: ['x'] };
    return {
      webkit: typeof window.webkit,
      frozen: Object.isFrozen(window.__TIDORA_BRIDGE__),
      names: await Promise.all(['Open_embedded_authenticator', ' open_embedded_authenticator',
        'open_embedded_authenticator ', 'plugin:window|close', 'plugin:event|listen'].map((n) => call(n, good))),
      missing: await call('open_embedded_authenticator', { provider: 'reddit', title: 'T', completionPrefixes: [] }),
      mistyped: await call('open_embedded_authenticator', Object.assign({}, good, { completionPrefixes: 'x' })),
      provider: await call('open_embedded_authenticator', Object.assign({}, good, { provider: 'Reddit' })),
      empty: await call('open_embedded_authenticator', Object.assign({}, good, { completionPrefixes: [] })),
      relative: await call('open_embedded_authenticator', Object.assign({}, good, { url: 'reddit.com/login' })),
    };)");
  ASSERT_FALSE(result.contains("error")) << result.dump() << shell.transcript();
  // The message handlers behind the bridge live in a private script world, so the page's own
  // scripts must not find window.webkit.
  EXPECT_EQ(result["webkit"], "undefined");
  EXPECT_EQ(result["frozen"], true);
  // Has to list the same names in the same order as the script above; Promise.all keeps that order
  // in its results. They differ from the real command by a capital letter or a blank, or belong to
  // another command family, so a lookup that trimmed or ignored case would be noticed.
  const char* names[] = {"Open_embedded_authenticator", " open_embedded_authenticator", "open_embedded_authenticator ",
                         "plugin:window|close", "plugin:event|listen"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(result["names"][i],
              json({{"type", "string"}, {"message", std::string("Command ") + names[i] + " not found"}}));
  }
  EXPECT_EQ(result["missing"]["message"],
            "invalid args `url` for command `open_embedded_authenticator`: missing required key url");
  EXPECT_EQ(result["mistyped"]["message"],
            "invalid args `completionPrefixes` for command `open_embedded_authenticator`: expected a list of strings");
  // The provider name is matched with its case: "reddit" is accepted in the other calls, "Reddit"
  // is not.
  EXPECT_EQ(result["provider"], json({{"type", "string"}, {"message", "Unsupported auth provider."}}));
  EXPECT_EQ(result["empty"]["message"], "Missing auth completion URL.");
  EXPECT_EQ(result["relative"]["message"], "Invalid auth URL: URI is not absolute, and no base URI was provided");
  EXPECT_EQ(shell.request("windows")["windows"].size(), 1u) << "no sign-in window was opened";
}

TEST(ShellWindows, SignInWindowsCompleteCloseAndLeaveTheServiceRunning) {
  Layout layout;
  RecordingServer server;
  Shell shell(layout, test_port(5));
  shell.wait_loaded();
  const pid_t service = shell.service_pid(layout.process_directory);
  ASSERT_GT(service, 0);
  // Calls the bridge's command as the page does, with the server's /complete address as the sole
  // completion prefix. It gives null when the call succeeds, and an object with "error" when it is
  // refused.
  const auto open = [&](const std::string& provider, const std::string& path) {
    return shell.eval("main",
                      "return await window.__TIDORA_BRIDGE__.invoke('open_embedded_authenticator', "
                      "{provider: '" +
                          provider + "', url: '" + server.base() + path + "', title: 'Connect " + provider +
                          "', completionPrefixes: ['" + server.base() + "/complete']});");
  };

  // A sign-in page that is not a completion stays open, in its own data folder, without the bridge.
  EXPECT_EQ(open("discord", "/login"), json()) << shell.transcript();
  // Takes the line of the first window's load, so that the same wait after the second call can be
  // met only by the new window.
  ASSERT_TRUE(shell.wait_for("loaded tidora-auth-discord " + server.base() + "/login").has_value())
      << shell.transcript();
  // A second call replaces the window; the old one's late teardown leaves the new one in place.
  EXPECT_EQ(open("discord", "/login"), json());
  ASSERT_TRUE(shell.wait_for("loaded tidora-auth-discord " + server.base() + "/login").has_value())
      << shell.transcript();
  // Leaves time for the old window's teardown to do its harm, if any, before the windows are
  // counted. The expected two are the main window and one sign-in window.
  std::this_thread::sleep_for(300ms);
  const json all = shell.request("windows");
  EXPECT_EQ(all["windows"].size(), 2u) << all.dump();
  const json window = shell.window("tidora-auth-discord");
  EXPECT_EQ(window["title"], "Connect discord");
  EXPECT_EQ(window["width"], 520);
  EXPECT_EQ(window["height"], 740);
  EXPECT_EQ(window["hasDefaultIcon"], true) << "sign-in windows carry the app's icon too";
  EXPECT_TRUE(fs::is_directory(layout.process_directory / "auth" / "discord"));
  // The sign-in page comes from outside the app, so neither the bridge nor the message handlers
  // may be visible to its scripts.
  EXPECT_EQ(shell.eval("tidora-auth-discord", "return [typeof window.webkit, typeof window.__TIDORA_BRIDGE__];"),
            json({"undefined", "undefined"}));
  shell.request("resize tidora-auth-discord 100 100");
  EXPECT_TRUE(testing::eventually(
      [&] {
        const json w = shell.window("tidora-auth-discord");
        return w["width"] == 420 && w["height"] == 560;
      },
      5s));
  // Here the page moves itself to the completion address. The event's payload joins the provider
  // and the address's result, giving "discord:error"; the message parameter is not part of it.
  shell.eval("tidora-auth-discord", "location.href = '/complete?result=error&message=no'; return 0;");
  EXPECT_EQ(shell.wait_for("event tidora://auth-complete "), "event tidora://auth-complete \"discord:error\"");
  // The provider's cookies are kept on disk in its folder for the next sign-in.
  EXPECT_TRUE(testing::eventually(
      [&] {
        return testing::read_text(layout.process_directory / "auth" / "discord" / "cookies.sqlite").find("session") !=
               std::string::npos;
      },
      5s));

  // A redirect to the completion address is caught before it loads.
  EXPECT_EQ(open("reddit", "/start"), json());
  EXPECT_EQ(shell.wait_for("event tidora://auth-complete "), "event tidora://auth-complete \"reddit:connected\"")
      << shell.transcript();
  // The window closes some time after the event is sent, so the count is polled until the main
  // window is left alone.
  EXPECT_TRUE(testing::eventually([&] { return shell.request("windows")["windows"].size() == 1; }, 5s))
      << shell.request("windows").dump();
  EXPECT_TRUE(server.saw_path("/start"));
  // The server's record covers the whole test, so this also holds for the discord window's move to
  // /complete above.
  EXPECT_FALSE(server.saw_path("/complete")) << "the completion address is never requested";
  EXPECT_TRUE(testing::process_exists(service)) << "closing sign-in windows leaves the service running";
}

TEST(ShellWindows, ClosingTheMainWindowKillsTheServiceAndEndsTheShell) {
  // Each round has its own layout and shell, destroyed at the round's end, so the next round can
  // use the same port again.
  for (const std::string way : {"action main win.close", "action main app.quit", "close main"}) {
    SCOPED_TRACE(way);
    Layout layout;
    Shell shell(layout, test_port(6));
    shell.wait_loaded();
    const pid_t service = shell.service_pid(layout.process_directory);
    ASSERT_GT(service, 0);
    // Without this, the check after the close would also pass for a service that had never been
    // running.
    ASSERT_TRUE(testing::process_exists(service));
    // request() expects an answer, so the hook has to reply to a closing command before the shell
    // goes away.
    shell.request(way);
    EXPECT_EQ(shell.child().wait(10s), 0) << shell.transcript();
    EXPECT_FALSE(testing::process_exists(service));
  }
}

TEST(ShellWindows, SigtermClosesTheMainWindowAndStopsTheService) {
  Layout layout;
  Shell shell(layout, test_port(7));
  shell.wait_loaded();
  const pid_t service = shell.service_pid(layout.process_directory);
  ASSERT_GT(service, 0);
  kill(shell.child().pid(), SIGTERM);
  // Zero shows that the signal was handled as a normal close. A process ended by the signal itself
  // is reported by wait as 128 plus the signal's number.
  EXPECT_EQ(shell.child().wait(10s), 0) << shell.transcript();
  EXPECT_FALSE(testing::process_exists(service));
}

// What the stand-in service on PORT answers ("pid N"), or "" while nothing answers.
std::string service_answer(int port) {
  // The short limits keep one attempt from using up the time of the polling around it, which calls
  // this again until the service is up.
  httplib::Client client("127.0.0.1", port);
  client.set_connection_timeout(1s);
  client.set_read_timeout(2s);
  const auto answer = client.Get("/api/reddit/status");
  // The result is empty when the connection failed, so it has to be tested before its status is
  // read.
  return answer && answer->status == 200 ? answer->body : "";
}

TEST(ShellWindows, AServiceThatEndsOnItsOwnIsReapedAndStartedAgainOnItsPort) {
  Layout layout;
  const int port = test_port(10);
  Shell shell(layout, port, "", {"TIDORA_FAKE_SERVE=1"});
  shell.wait_loaded();
  std::string first;
  // The answer is stored by the condition itself, so `first` holds the text that ended the
  // polling: "pid N", from which the number is cut below.
  ASSERT_TRUE(testing::eventually([&] { return !(first = service_answer(port)).empty(); }, 10s)) << shell.transcript();
  const pid_t ended = std::stoi(first.substr(4));

  // SIGKILL leaves the service no chance to end in an orderly way, as in a real crash.
  kill(ended, SIGKILL);
  std::string second;
  EXPECT_TRUE(testing::eventually(
      [&] {
        second = service_answer(port);
        // A different answer means a different process number, so this is met by a new service and
        // not by a last answer of the old one.
        return !second.empty() && second != first;
      },
      10s))
      << shell.transcript();
  // A process that has ended keeps its /proc entry until its parent collects its status, so the
  // entry's disappearance shows that the shell did so.
  EXPECT_TRUE(testing::eventually([&] { return !fs::exists("/proc/" + std::to_string(ended)); }, 5s))
      << "the ended service was reaped, not left a zombie";
  const std::string log = testing::read_text(layout.process_directory / "tidora-api.stdout.log");
  EXPECT_NE(log.find(first + "\n"), std::string::npos) << "the log keeps the ended service's output";
  // The search starts at the second service's "pid" text. The first service may have written the
  // same line about the same port, and that one must not count for the restarted one.
  EXPECT_NE(log.find("env TIDORA_API_PORT=" + std::to_string(port) + "\n", log.find(second)), std::string::npos) << log;

  // Stops the test here if no second service came up, since cutting the number out of an empty
  // text would throw.
  ASSERT_FALSE(second.empty());
  const pid_t restarted = std::stoi(second.substr(4));
  shell.request("close main");
  EXPECT_EQ(shell.child().wait(10s), 0) << shell.transcript();
  EXPECT_FALSE(testing::process_exists(restarted)) << "closing the window still stops the service";
  EXPECT_EQ(shell.transcript().find("not started again"), std::string::npos);
}

TEST(ShellWindows, AServiceThatKeepsFailingIsLeftDownWithItsLastErrorForThePage) {
  Layout layout;
  Shell shell(layout, test_port(20), "", {"TIDORA_FAKE_FAIL=The history cannot be opened."});
  shell.wait_loaded();
  // The long limit covers the repeated starts that come before the shell gives up.
  ASSERT_TRUE(
      testing::eventually([&] { return shell.transcript().find("not started again") != std::string::npos; }, 20s))
      << shell.transcript();
  const std::string line =
      "Tidora: the local API service's last error: The history cannot be opened. Move the history aside.";
  EXPECT_TRUE(testing::eventually([&] { return shell.transcript().find(line) != std::string::npos; }, 5s))
      << shell.transcript();
  EXPECT_NE(testing::read_text(layout.process_directory / "tidora-api.stderr.log").find(line), std::string::npos);
  // The page gets the same last error taken apart: the error itself, the way out, and the path of
  // the log that holds the line checked above.
  const json failure = shell.eval("main", "return await window.__TIDORA_BRIDGE__.invoke('service_failure', {});");
  EXPECT_EQ(failure, json({{"error", "The history cannot be opened."},
                           {"wayOut", "Move the history aside."},
                           {"log", (layout.process_directory / "tidora-api.stderr.log").string()}}))
      << shell.transcript();
}

TEST(ShellWindows, ARunningServiceHasNoFailureToTell) {
  Layout layout;
  Shell shell(layout, test_port(21), "", {"TIDORA_FAKE_SERVE=1"});
  shell.wait_loaded();
  EXPECT_EQ(shell.eval("main", "return await window.__TIDORA_BRIDGE__.invoke('service_failure', {});"), json(nullptr))
      << shell.transcript();
}

// The web processes the shell started: its children named WebKitWebProcess.
std::vector<pid_t> web_processes_of(pid_t shell) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    // Other entries of /proc, such as "meminfo", are not processes. The cast matters because
    // isdigit is undefined for negative values, which a plain char can have.
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const std::string stat = testing::read_text(entry.path() / "stat");
    // The name stands in brackets and may itself contain blanks or brackets, so the last closing
    // bracket is the one that ends it. In "812 (name) S 790 ..." the text two places after it
    // starts with the state, S, and then the parent, 790.
    const auto open = stat.find('('), close = stat.rfind(')');
    // A process can end between the listing and the reading, which leaves no usable text. The
    // length check also keeps the substr below within bounds.
    if (open == std::string::npos || close == std::string::npos || close + 4 > stat.size()) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    pid_t parent = 0;
    rest >> state >> parent;
    // Linux cuts this name to 15 characters and "WebKitWebProcess" has 16, so the last letter is
    // missing here. Only direct children of the shell count.
    if (parent == shell && stat.substr(open + 1, close - open - 1).starts_with("WebKitWebProces")) {
      found.push_back(std::stoi(name));
    }
  }
  return found;
}

TEST(ShellWindows, APageWhoseWebProcessCrashedIsLoadedAgain) {
  Layout layout;
  Shell shell(layout, test_port(12));
  shell.wait_loaded();
  // Leaves a mark in the page's global object. It cannot survive a new load, so its absence later
  // proves that the page was really loaded again.
  ASSERT_EQ(shell.eval("main", "window.tidoraMark = 7; return window.tidoraMark;"), json(7));
  std::vector<pid_t> web;
  ASSERT_TRUE(testing::eventually([&] { return !(web = web_processes_of(shell.child().pid())).empty(); }, 5s))
      << shell.transcript();
  for (const pid_t pid : web) kill(pid, SIGKILL);

  EXPECT_TRUE(shell.wait_for("Tidora: the page's web process crashed; loading the page again (1 of 3)").has_value())
      << shell.transcript();
  // The line of the first load was taken at the start, so this waits for the load after the crash.
  shell.wait_loaded();
  EXPECT_EQ(shell.eval("main", "return [typeof window.tidoraMark, 1 + 1];"), json::array({"undefined", 2}))
      << "a new page runs in the window";
}

TEST(ShellWindows, ADownloadAsksWhereToSaveOfferingThePagesFileName) {
  Layout layout;
  Shell shell(layout, test_port(11));
  shell.wait_loaded();
  // Run three times in the same page, so the listener is added on the first run alone; otherwise
  // each end of a download would be noted several times. The file is a blob made by the page, with
  // the name it suggests in `download`.
  const std::string offer = R"(
    if (!window.downloadsEnded) {
      window.downloadsEnded = [];
      document.addEventListener('tidora-download-ended', (event) => window.downloadsEnded.push(event.detail));
    }
    const a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob(['{"copies":2}'], {type: 'application/json'}));
    a.download = 'tidora-saved-copies.json';
    document.body.appendChild(a);
    a.click();
    return location.href;)";

  const fs::path chosen = layout.dir.path() / "chosen" / "my copies.json";
  fs::create_directories(chosen.parent_path());
  // Tells the hook beforehand which path the save dialog shall give. It has to come before the
  // click that opens the dialog.
  shell.request("save-as " + chosen.string());
  EXPECT_EQ(shell.eval("main", offer), "tidora://localhost/index.html") << "the window stays on the app";
  EXPECT_EQ(shell.wait_for("save-dialog "), "save-dialog \"tidora-saved-copies.json\"") << shell.transcript();
  EXPECT_EQ(shell.wait_for("downloaded "), "downloaded " + chosen.string()) << shell.transcript();
  EXPECT_EQ(testing::read_text(chosen), R"({"copies":2})");
  // The page hears where its file went, so it can name it.
  const auto ended = [&] { return shell.eval("main", "return window.downloadsEnded;"); };
  EXPECT_TRUE(testing::eventually([&] { return ended().size() == 1; }, 5s)) << shell.transcript();
  // "name" stays the one the page suggested, while "path" is where the person put the file, here
  // under another name.
  EXPECT_EQ(ended()[0],
            json({{"name", "tidora-saved-copies.json"}, {"path", chosen.string()}, {"saved", true}, {"error", ""}}));

  // Cancelled: the download stops and nothing is written anywhere.
  shell.request("save-as");
  shell.eval("main", offer);
  EXPECT_EQ(shell.wait_for("save-dialog "), "save-dialog \"tidora-saved-copies.json\"") << shell.transcript();
  // A cancelled dialog is reported on the same line as a failed download. Taking it here also
  // keeps it from being mistaken for the refusal tested further down.
  EXPECT_TRUE(shell.wait_for("download-failed ").has_value()) << shell.transcript();
  // Counts the files anywhere in the layout whose name contains "copies". That fits the suggested
  // name, the chosen one and a partly written file of either, so exactly one means that the
  // cancelled download left nothing behind.
  size_t saved = 0;
  for (const auto& entry : fs::recursive_directory_iterator(layout.dir.path())) {
    if (entry.path().filename().string().find("copies") != std::string::npos) ++saved;
  }
  EXPECT_EQ(saved, 1u) << "only the first, chosen file exists";
  EXPECT_TRUE(testing::eventually([&] { return ended().size() == 2; }, 5s)) << shell.transcript();
  EXPECT_EQ(ended()[1]["saved"], false);
  EXPECT_EQ(ended()[1]["path"], "");
  EXPECT_EQ(shell.window("main")["uri"], "tidora://localhost/index.html");

  // A folder that is not there: refused with the reason before anything is written.
  const fs::path nowhere = layout.dir.path() / "no such folder" / "copies.json";
  shell.request("save-as " + nowhere.string());
  shell.eval("main", offer);
  EXPECT_EQ(shell.wait_for("download-failed "),
            "download-failed Tidora cannot save \u201ccopies.json\u201d there: the folder \u201c" +
                nowhere.parent_path().string() + "\u201d does not exist. Nothing was written; choose another folder.")
      << shell.transcript();
  // The refusal must not create the missing folder as a side effect.
  EXPECT_FALSE(fs::exists(nowhere.parent_path()));
}

TEST(ShellWindows, TheDataExportChooserIsTitledForItAndOpensInDownloads) {
  Layout layout;
  const fs::path downloads = layout.dir.path() / "Downloaded files";
  fs::create_directories(downloads);
  fs::create_directories(layout.dir.path() / "config");
  // Written before the shell starts, because GLib reads the user's folders from this file once and
  // keeps the result.
  testing::write_text(layout.dir.path() / "config" / "user-dirs.dirs",
                      "XDG_DOWNLOAD_DIR=\"" + downloads.string() + "\"\n");
  Shell shell(layout, test_port(22));
  shell.wait_loaded();
  const fs::path zip = downloads / "export_tidora_sample.zip";
  const fs::path csv = downloads / "comments.csv";
  testing::write_text(zip, "PK");
  testing::write_text(csv, "id,body\n");
  // The paths are separated by a tab, as the folder's name contains a blank.
  shell.request("choose-files " + zip.string() + "\t" + csv.string());
  // The same input the Accounts screen shows for the import.
  const json chosen = shell.eval("main", R"(
    const input = document.createElement('input');
    input.type = 'file';
    input.accept = '.zip,.csv,application/zip,text/csv';
    input.multiple = true;
    document.body.appendChild(input);
    const picked = new Promise((resolve) => input.addEventListener('change', () => resolve([...input.files].map((f) => f.name))));
    input.click();
    return await picked;)");
  EXPECT_EQ(chosen, json({"export_tidora_sample.zip", "comments.csv"})) << shell.transcript();
  // The chooser opened while the script above was still waiting, so this line was read before the
  // script's answer. wait_for finds it among the lines already read.
  const auto plan = shell.wait_for("file-chooser ");
  ASSERT_TRUE(plan.has_value()) << shell.transcript();
  // "file-chooser " is 13 characters long; what follows is one JSON object.
  const json seen = json::parse(plan->substr(13));
  EXPECT_EQ(seen["title"], "Choose your Reddit data export");
  EXPECT_EQ(seen["folder"], downloads.string());
  EXPECT_EQ(seen["filter"], "Reddit data export (ZIP or CSV)");
  EXPECT_EQ(seen["multiple"], true);
}

TEST(ShellWindows, AStaleServiceOnThePortIsStoppedAtStart) {
  TempDir leftover_dir;
  const fs::path leftover_program = leftover_dir.path() / "tidora-node";
  fs::copy_file(FAKE_LISTENER_PATH, leftover_program);
  // Port 0 lets the system pick a free port, which the listener then prints. The program's name
  // and the script path are those of a service left behind by another install.
  Child leftover({leftover_program.string(), "--port", "0", "/old/tidora-api/server/index.mjs"});
  const auto listening = leftover.wait_for_line([](const std::string& l) { return l.starts_with("listening "); }, 5s);
  ASSERT_TRUE(listening.has_value());
  const int port = std::stoi(listening->substr(10));
  // The test is the parent of this process and has to collect its status. Waiting on another
  // thread does that as soon as it ends, while the shell is still starting; otherwise it would
  // remain as a zombie during the clean-up.
  auto ended = std::async(std::launch::async, [&] { return leftover.wait(20s); });

  Layout layout;
  Shell shell(layout, port);
  shell.wait_loaded();
  // The clean-up runs off the main loop, so the page may load before it ends; the service is
  // launched only after it, and writes its log a moment later.
  ASSERT_TRUE(shell.wait_for("setup-done ").has_value()) << shell.transcript();
  // Shows that the leftover ended on SIGTERM and did not have to be killed.
  EXPECT_EQ(ended.get(), 128 + SIGTERM);
  const auto launched = [&] {
    return testing::read_text(layout.process_directory / "tidora-api.stdout.log")
               .find("env TIDORA_API_PORT=" + std::to_string(port)) != std::string::npos;
  };
  // Polls for up to 200 times 50 ms, which is 10 s.
  for (int i = 0; i < 200 && !launched(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(launched()) << "the service started on the freed port";
}

TEST(ShellWindows, AMissingRuntimeEndsTheShellWithTheSetupMessage) {
  if (fs::exists(fs::path(TIDORA_PROJECT_FOLDER) / "binaries")) {
    GTEST_SKIP() << "the project folder's packaging slot holds a runtime, which the search would find";
  }
  Layout layout(/*with_runtime=*/false);
  Shell shell(layout, test_port(8));
  // A failed setup has to end the shell by itself with status 1; no signal is sent.
  EXPECT_EQ(shell.child().wait(20s), 1);
  shell.wait_for("never", 1s);  // collect the rest of the output
  EXPECT_NE(shell.transcript().find("Failed to setup app: error encountered during setup hook: Could not find "
                                    "bundled Tidora Node sidecar."),
            std::string::npos)
      << shell.transcript();
}

TEST(ShellWindows, WithoutADisplayTheShellEndsWithTheBuildMessage) {
  Layout layout;
  // Sets DISPLAY to nothing, so gtk_init_check fails and run_app returns before it creates the
  // host.
  Shell shell(layout, test_port(9), "DISPLAY=");
  EXPECT_EQ(shell.child().wait(20s), 1);
  shell.wait_for("never", 500ms);
  EXPECT_NE(shell.transcript().find("failed to run Tidora desktop shell: cannot open the display"), std::string::npos)
      << shell.transcript();
  EXPECT_FALSE(fs::exists(layout.process_directory / "tidora-api.stdout.log")) << "no service was started";
}

// A session bus of the test's own, as a desktop session has one; the shells of other tests run
// without a bus.
class SessionBus {
 public:
  // With --nofork the daemon stays the child process itself and does not detach from it. It prints
  // its address as its first line.
  SessionBus() : daemon_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address"}) {
    address_ = daemon_.read_line(10s).value_or("");
    // An EXPECT, since a fatal assertion cannot be used in a constructor.
    EXPECT_FALSE(address_.empty()) << "the session bus did not start";
  }
  std::string env() const { return "DBUS_SESSION_BUS_ADDRESS=" + address_; }

 private:
  Child daemon_;
  std::string address_;
};

TEST(ShellWindows, ASecondStartRaisesTheRunningWindowAndEndsLeavingItsServiceAlone) {
  SessionBus bus;
  const int port = test_port(13);
  Layout layout;
  Shell first(layout, port, "", {bus.env(), "TIDORA_FAKE_SERVE=1"});
  first.wait_loaded();
  const pid_t service = first.service_pid(layout.process_directory);
  ASSERT_GT(service, 0);
  // The second and third start are meant to meet a port in use, so they wait until the service
  // really answers on it.
  ASSERT_TRUE(testing::eventually([&] { return !service_answer(port).empty(); }, 10s));

  // On the same desktop session: the second start hands over to the first and ends.
  Layout second_layout;
  // Shares the first shell's bus and application id, so its activation goes to the first copy,
  // whose on_activate presents the window and prints "raised".
  Shell second(second_layout, port, "", {bus.env()});
  EXPECT_EQ(second.child().wait(20s), 0) << second.transcript();
  EXPECT_TRUE(first.wait_for("raised").has_value()) << first.transcript();
  EXPECT_FALSE(fs::exists(second_layout.process_directory / "tidora-api.stdout.log")) << "it started no service";

  // Where the bus cannot tell (no session bus): the clean-up sees the service is the running
  // Tidora's, leaves it, and this copy ends saying why.
  Layout third_layout;
  // Started without the test's bus, so it cannot find the first copy that way and gets as far as
  // the port clean-up.
  Shell third(third_layout, port);
  EXPECT_EQ(third.child().wait(20s), 1) << third.transcript();
  third.wait_for("never", 500ms);
  EXPECT_NE(third.transcript().find("Tidora is already running (process " + std::to_string(first.child().pid()) + ")"),
            std::string::npos)
      << third.transcript();
  // The same process number as before shows that the service was neither stopped nor replaced.
  EXPECT_EQ(service_answer(port), "pid " + std::to_string(service));
  EXPECT_TRUE(first.child().running());
}

// Calls set_run_activity from the app's page: null, or the refusal's message.
json set_run_activity(Shell& shell, const std::string& state) {
  // The refusal is caught in the page and returned as text, so a test can compare it directly with
  // the message; an accepted call gives null.
  return shell.eval("main", "try { return await window.__TIDORA_BRIDGE__.invoke('set_run_activity', {state: '" + state +
                                "'}); } catch (e) { return String(e); }");
}

TEST(ShellWindows, AWorkingRunKeepsTheMachineAwakeUntilThePageSaysItStopped) {
  SessionBus bus;
  Child manager({FAKE_SESSION_MANAGER_PATH}, {bus.env()});
  // The manager has to be on the bus before the shell starts and looks for it.
  ASSERT_TRUE(manager.wait_for_line([](const std::string& l) { return l == "ready"; }, 10s).has_value());
  Layout layout;
  Shell shell(layout, test_port(14), "", {bus.env()});
  shell.wait_loaded();
  // Matches both kinds of call, so it returns whichever comes next. If the second "working" had
  // made another request, that would appear here in place of the expected "uninhibit".
  const auto next_call = [&](std::chrono::milliseconds timeout = 10s) {
    return manager
        .wait_for_line([](const std::string& l) { return l.starts_with("inhibit ") || l.starts_with("uninhibit "); },
                       timeout)
        .value_or("(none)");
  };

  EXPECT_EQ(set_run_activity(shell, "working"), json());
  EXPECT_EQ(next_call(), "inhibit io.tidora.desktop 4 A Tidora cleanup is running");
  EXPECT_EQ(set_run_activity(shell, "working"), json()) << "asking again holds the one request";
  EXPECT_EQ(set_run_activity(shell, "idle"), json());
  EXPECT_EQ(next_call(), "uninhibit 1");
  EXPECT_EQ(set_run_activity(shell, "paused"),
            "invalid args `state` for command `set_run_activity`: expected \"working\" or \"idle\"");

  // The person's setting turns it off; the next run reads it again.
  testing::write_text(layout.process_directory / "settings.json", R"({"keepAwakeDuringRuns": false})");
  EXPECT_EQ(set_run_activity(shell, "working"), json());
  EXPECT_EQ(set_run_activity(shell, "idle"), json());
  testing::write_text(layout.process_directory / "settings.json", R"({"keepAwakeDuringRuns": true})");
  EXPECT_EQ(set_run_activity(shell, "working"), json());
  EXPECT_EQ(next_call(), "inhibit io.tidora.desktop 4 A Tidora cleanup is running") << "nothing while it was off";
}

TEST(ShellWindows, ClosingWhileARunWorksAsksAndStopsThePagesRunBeforeQuitting) {
  Layout layout;
  Shell shell(layout, test_port(15));
  shell.wait_loaded();
  const pid_t service = shell.service_pid(layout.process_directory);
  ASSERT_GT(service, 0);
  // The page's hook takes a moment, as a run finishing its item would.
  shell.eval("main", "globalThis.tidoraPauseForQuit = () => new Promise((r) => setTimeout(r, 300)); return true;");
  // The question is asked only while a run is reported as working; the other closing tests report
  // none and are not asked.
  ASSERT_EQ(set_run_activity(shell, "working"), json());

  shell.request("close main");
  EXPECT_EQ(shell.wait_for("question ").value_or(""), "question \"A cleanup is running. Pause it and quit?\"")
      << shell.transcript();
  shell.request("answer cancel");
  EXPECT_FALSE(shell.window("main").is_null()) << "keeping the run keeps the window";
  EXPECT_TRUE(testing::process_exists(service));

  shell.request("action main app.quit");
  // The first question's line was taken above, so this waits for a new one.
  ASSERT_TRUE(shell.wait_for("question ").has_value()) << shell.transcript();
  shell.request("action main app.quit");  // asked again while the question is open: still one question
  shell.request("answer confirm");
  // Printed once the page's hook has finished, so the shell did wait for the run to stop before it
  // quit.
  EXPECT_EQ(shell.wait_for("close-step ").value_or(""), "close-step \"stopped\"") << shell.transcript();
  EXPECT_EQ(shell.child().wait(10s), 0) << shell.transcript();
  EXPECT_FALSE(testing::process_exists(service));
  size_t questions = 0;
  for (const auto& line : shell.child().lines()) questions += line.starts_with("question ");
  // One question was cancelled and one confirmed. The repeated quit in between must not add a
  // third.
  EXPECT_EQ(questions, 2u) << shell.transcript();

  // The system ending the app (a terminate signal) asks nothing but still lets the page stop its run,
  // through the run control's own hook (no run works in this page, so it answers at once).
  Layout second_layout;
  Shell second(second_layout, test_port(16));
  second.wait_loaded();
  // The page installs its run control some time after it has loaded, so the script polls for up to
  // 5 s. A signal sent earlier would find no hook to call.
  ASSERT_EQ(second.eval("main",
                        "for (let i = 0; i < 100 && typeof globalThis.tidoraPauseForQuit !== 'function'; i++)"
                        " await new Promise((r) => setTimeout(r, 50));"
                        " return typeof globalThis.tidoraPauseForQuit;"),
            "function");
  ASSERT_EQ(set_run_activity(second, "working"), json());
  // The signal handler notes the requested end before it asks for the close, which is what sets
  // this close apart from the close button's.
  kill(second.child().pid(), SIGTERM);
  EXPECT_EQ(second.wait_for("close-step ").value_or(""), "close-step \"stopped\"") << second.transcript();
  EXPECT_EQ(second.child().wait(10s), 0) << second.transcript();
  EXPECT_EQ(second.transcript().find("question "), std::string::npos) << second.transcript();
}

TEST(ShellWindows, TheAppsPageNotifiesTheDesktopAndTitlesTheWindow) {
  Layout layout;
  Shell shell(layout, test_port(17));
  shell.wait_loaded();
  EXPECT_EQ(shell.eval("main", R"(
    const permission = await Notification.requestPermission();
    new Notification('Cleanup finished', { body: '12 deleted, 1 skipped' });
    document.title = 'Tidora · 2,424 of 7,271';
    return permission;)"),
            "granted");
  // The JSON library writes an object's keys in sorted order, so the text compared here does not
  // depend on the order in which the fields were set.
  EXPECT_EQ(shell.wait_for("notified ").value_or(""),
            "notified " + json({{"title", "Cleanup finished"}, {"body", "12 deleted, 1 skipped"}}).dump())
      << shell.transcript();
  EXPECT_TRUE(testing::eventually([&] { return shell.window("main")["title"] == "Tidora · 2,424 of 7,271"; }, 5s));
  shell.eval("main", "document.title = ''; return true;");
  EXPECT_TRUE(testing::eventually([&] { return shell.window("main")["title"] == "Tidora"; }, 5s))
      << "a page without a title leaves the window's own";
}

}  // namespace
}  // namespace tidora::shell
