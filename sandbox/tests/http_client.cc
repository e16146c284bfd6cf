#include "http_client.h"

#include <algorithm>
#include <cctype>

#include <curl/curl.h>

namespace tidora::sandbox::testing {
namespace {

std::size_t write_body(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::size_t write_header(char* data, std::size_t size, std::size_t count, void* out) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = line.substr(0, colon);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ')) value.erase(value.begin());
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

}  // namespace

nlohmann::json HttpResponse::json() const {
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  EXPECT_FALSE(parsed.is_discarded()) << "not JSON: " << body.substr(0, 200);
  return parsed;
}

std::string HttpResponse::header(const std::string& name) const {
  auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

std::string form(const Fields& fields) {
  std::string out;
  CURL* curl = curl_easy_init();
  for (const auto& [name, value] : fields) {
    char* escaped = curl_easy_escape(curl, value.c_str(), static_cast<int>(value.size()));
    if (!out.empty()) out += '&';
    out += name + "=" + escaped;
    curl_free(escaped);
  }
  curl_easy_cleanup(curl);
  return out;
}

HttpResponse HttpClient::perform(const std::string& method, const std::string& path, const std::string* body,
                                 const std::vector<std::string>& headers) const {
  HttpResponse response;
  CURL* curl = curl_easy_init();
  const std::string url = base_ + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, write_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
  if (body != nullptr) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  curl_slist* list = nullptr;
  bool has_agent = false;
  for (const auto& h : headers) {
    list = curl_slist_append(list, h.c_str());
    if (h.rfind("User-Agent:", 0) == 0) has_agent = true;
  }
  // libcurl sends no User-Agent unless told; the tests always say what they send.
  if (!has_agent) list = curl_slist_append(list, "User-Agent:");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
  CURLcode rc = curl_easy_perform(curl);
  EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc) << " for " << method << " " << path;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
  curl_slist_free_all(list);
  curl_easy_cleanup(curl);
  return response;
}

HttpResponse HttpClient::get(const std::string& path, const std::vector<std::string>& headers) const {
  return perform("GET", path, nullptr, headers);
}

HttpResponse HttpClient::post(const std::string& path, const std::string& body, const std::string& content_type,
                              const std::vector<std::string>& headers) const {
  std::vector<std::string> all = headers;
  all.push_back("Content-Type: " + content_type);
  return perform("POST", path, &body, all);
}

HttpResponse HttpClient::post_form(const std::string& path, const Fields& fields,
                                   const std::vector<std::string>& headers) const {
  return post(path, form(fields), "application/x-www-form-urlencoded", headers);
}

HttpResponse HttpClient::del(const std::string& path, const std::vector<std::string>& headers) const {
  return perform("DELETE", path, nullptr, headers);
}

void SandboxTest::start(Options options) {
  options.port = 0;
  if (options.history_end_utc == 0) options.history_end_utc = 1799971200;
  auto now = now_;
  options.clock = [now] { return now->load(); };
  sandbox_ = std::make_unique<Sandbox>(std::move(options));
  const Status started = sandbox_->start();
  ASSERT_TRUE(started.is_ok()) << started.message();
  http_ = std::make_unique<HttpClient>(sandbox_->base_url());
}

void SandboxTest::TearDown() {
  if (sandbox_) sandbox_->stop();
}

Tokens SandboxTest::sign_in(const std::string& scope, const std::string& duration) {
  Tokens tokens;
  HttpResponse consent = http_->post_form("/api/v1/authorize", {{"client_id", "tidora-sandbox"},
                                                                {"response_type", "code"},
                                                                {"state", "s1"},
                                                                {"redirect_uri", kRedirect},
                                                                {"duration", duration},
                                                                {"scope", scope},
                                                                {"answer", "allow"}});
  EXPECT_EQ(consent.status, 302);
  const std::string location = consent.header("location");
  auto at = location.find("code=");
  EXPECT_NE(at, std::string::npos) << location;
  if (at == std::string::npos) return tokens;
  const std::string code = location.substr(at + 5);
  HttpResponse token = http_->post_form(
      "/api/v1/access_token", {{"grant_type", "authorization_code"}, {"code", code}, {"redirect_uri", kRedirect}},
      {"Authorization: Basic dGlkb3JhLXNhbmRib3g6"});  // "tidora-sandbox:"
  EXPECT_EQ(token.status, 200) << token.body;
  auto body = token.json();
  tokens.access = body.value("access_token", "");
  tokens.refresh = body.value("refresh_token", "");
  return tokens;
}

std::vector<std::string> SandboxTest::api(const std::string& access) const {
  return {"Authorization: bearer " + access, std::string("User-Agent: ") + kAgent};
}

nlohmann::json SandboxTest::items() const { return http_->get("/__sandbox/items").json(); }

nlohmann::json SandboxTest::item(const std::string& name) const {
  for (const auto& i : items())
    if (i["name"] == name) return i;
  return nullptr;
}

}  // namespace tidora::sandbox::testing
