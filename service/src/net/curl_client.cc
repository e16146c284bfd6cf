/*
 * Sends outbound HTTP requests through the lazily loaded libcurl, and builds and reads
 * form-encoded text. Each send makes its own easy handle, lets the two callbacks fill the response
 * while the transfer blocks the calling thread, then frees the handle and sorts the outcome into a
 * response or one of two kinds of error. The client has no fields, so nothing carries over from
 * one request to the next. The form helpers stand apart from it and work on plain strings.
 */
#include <algorithm>
#include <cctype>
#include <mutex>

#include "core/ascii_case.h"
#include "net/curl_library.h"
#include "net/http_client.h"
#include "tidora/percent_encode.h"

namespace tidora::service::net {
namespace {

// libcurl may deliver a body in several pieces, so each one is appended. Returning anything but
// the full byte count makes libcurl abort the transfer.
size_t on_body(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// Called with one header line at a time. A line without a colon, such as the status line, stores
// nothing; "Retry-After: 5\r\n" is stored as "retry-after" with the value "5". A repeated name
// overwrites the earlier value, so the last one wins.
size_t on_header(char* data, size_t size, size_t count, void* out) {
  std::string line(data, size * count);
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string name = lower_ascii(line.substr(0, colon));
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(value.begin());
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) value.pop_back();
    (*static_cast<std::map<std::string, std::string>*>(out))[name] = value;
  }
  return size * count;
}

class CurlClient final : public HttpClient {
 public:
  Result<InboundResponse> send(const OutboundRequest& request) override {
    std::string load_error;
    const CurlLibrary* lib = curl_library(&load_error);
    if (!lib) return upstream_error(load_error);
    CURL* curl = lib->easy_init();
    if (!curl) return upstream_error("Unable to start an HTTP request.");
    InboundResponse response;
    curl_slist* headers = nullptr;
    for (const auto& [k, v] : request.headers) headers = lib->slist_append(headers, (k + ": " + v).c_str());
    // No "Expect: 100-continue" round trip for form posts.
    headers = lib->slist_append(headers, "Expect:");
    // libcurl copies the URL, but it reads the header list and the POST body through the pointers
    // given here, so both must stay alive until easy_perform returns.
    lib->easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    lib->easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    lib->easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its timeouts, which would not work in a process with
    // several threads.
    lib->easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    lib->easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout_ms));
    // Connecting may take at most 10 s of the whole limit: the default 16000 gives 10000 here,
    // while a limit of 5000 stays 5000.
    lib->easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::min(request.timeout_ms, 10000)));
    lib->easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    lib->easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    lib->easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    lib->easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
    lib->easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    lib->easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    if (request.method == "POST") {
      lib->easy_setopt(curl, CURLOPT_POST, 1L);
      lib->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
      // With an explicit size the body may contain zero bytes; otherwise libcurl would measure it
      // with strlen.
      lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
    } else if (request.method != "GET") {
      // Replaces only the method word. The body, if there is one, still travels by way of the POST
      // options below.
      lib->easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      if (!request.body.empty()) {
        lib->easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.c_str());
        lib->easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(request.body.size()));
      }
    }
    CURLcode rc = lib->easy_perform(curl);
    long status = 0;
    lib->easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // Stays 0 when the name lookup or the connection failed. It must be read before easy_cleanup
    // frees the handle.
    long request_bytes = 0;
    lib->easy_getinfo(curl, CURLINFO_REQUEST_SIZE, &request_bytes);
    lib->slist_free_all(headers);
    lib->easy_cleanup(curl);
    if (rc != CURLE_OK) {
      // Once the request has left, a timeout or a dropped connection says nothing about whether
      // the other side acted on it.
      if (request_bytes > 0) return Status::error(ErrorKind::kNoAnswer, lib->easy_strerror(rc));
      return upstream_error(lib->easy_strerror(rc));
    }
    response.status = static_cast<int>(status);
    return response;
  }
};

}  // namespace

std::unique_ptr<HttpClient> make_curl_client() { return std::make_unique<CurlClient>(); }

std::string form_encode(const std::string& value) { return percent_encode(value); }

// Fields {a, 1} and {b, 2} give "a=1&b=2". The separator test works even for empty names and
// values, since each field adds at least "=".
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  for (const auto& [k, v] : fields) {
    if (!out.empty()) out += '&';
    out += form_encode(k) + "=" + form_encode(v);
  }
  return out;
}

// "a+b%20c" becomes "a b c". A "%" without two hex digits after it, as in "50%" or "%zz", is kept
// as it stands.
std::string form_decode(const std::string& value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '+') {
      out += ' ';
    } else if (value[i] == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
               std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
      out += static_cast<char>(std::stoi(value.substr(i + 1, 2), nullptr, 16));
      // Passes the two digits; the loop's own step passes the "%".
      i += 2;
    } else {
      out += value[i];
    }
  }
  return out;
}

}  // namespace tidora::service::net
