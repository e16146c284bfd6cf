#include "http/api_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "core/json_depth.h"
#include "core/utf8.h"
#include "http/connection_server.h"

namespace tidora::service::http {
namespace {

// Room for the request line and headers beside the largest body.
constexpr size_t kHeaderAllowance = 1024 * 1024;
constexpr size_t kLongestPath = 2048;
constexpr const char* kInternalMessage = "Tidora could not handle this request; see the service log.";

// JSON text that never throws: bytes that are not UTF-8 become U+FFFD.
std::string dump_json(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string printable(std::string text) {
  for (auto& c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return text;
}

void log_failure(const httplib::Request& req, const std::string& what) {
  std::fprintf(stderr, "tidora-api: %s %s failed: %s\n", printable(req.method.substr(0, 20)).c_str(),
               printable(req.path.substr(0, 300)).c_str(), what.c_str());
  std::fflush(stderr);
}

void set_common_headers(httplib::Response& res) {
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
}

void write_reply(const Reply& reply, httplib::Response& res) {
  set_common_headers(res);
  if (!reply.location.empty()) {
    res.status = 302;
    res.set_header("Location", reply.location);
    res.set_content("", "text/plain");
    return;
  }
  res.status = reply.status;
  if (reply.json_stream) {
    auto stream = reply.json_stream;
    res.set_chunked_content_provider("application/json; charset=utf-8", [stream](size_t, httplib::DataSink& sink) {
      stream([&sink](const std::string& piece) { sink.write(piece.data(), piece.size()); });
      sink.done();
      return true;
    });
    return;
  }
  if (reply.stream) {
    if (!reply.download_name.empty()) {
      res.set_header("Content-Disposition", "attachment; filename=\"" + reply.download_name + "\"");
    }
    auto stream = reply.stream;
    res.set_chunked_content_provider(reply.stream_type, [stream](size_t, httplib::DataSink& sink) {
      std::string piece;
      bool more = stream(&piece);
      if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
      if (!more) sink.done();
      return true;
    });
    return;
  }
  if (!reply.json_text.empty()) {
    res.set_content(reply.json_text, "application/json; charset=utf-8");
  } else if (!reply.html.empty()) {
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(reply.html, "text/html; charset=utf-8");
  } else {
    res.set_content(dump_json(reply.json), "application/json; charset=utf-8");
  }
}

RequestFacts facts_of(const httplib::Request& req) {
  RequestFacts f;
  f.method = req.method;
  f.host = req.get_header_value("Host");
  f.has_origin = req.has_header("Origin");
  f.origin = req.get_header_value("Origin");
  f.content_type = req.get_header_value("Content-Type");
  f.path = req.path;
  return f;
}

// The one guard every hook and handler runs in: any exception becomes a 500 with an `error` text
// and a log line, and the service goes on serving.
template <typename Body>
auto guarded(const httplib::Request& req, httplib::Response& res, Body body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::exception& e) {
    log_failure(req, e.what());
  } catch (...) {
    log_failure(req, "an unknown error");
  }
  res.headers.clear();
  write_reply(Reply::error(internal_error(kInternalMessage)), res);
  return decltype(body()){};
}

// Requests refused before any rule is judged: methods the service has no use for, paths too long
// to be one of its addresses, and paths or queries that are not UTF-8 text.
std::optional<Reply> unreadable(const httplib::Request& req) {
  auto refuse = [](int status, const std::string& message) {
    Reply r = Reply::error(bad_input(message));
    r.status = status;
    return r;
  };
  const std::string& m = req.method;
  if (m != "GET" && m != "HEAD" && m != "POST" && m != "OPTIONS") {
    return refuse(405, "Tidora answers GET, POST and OPTIONS requests only.");
  }
  if (req.path.size() > kLongestPath) return refuse(414, "The request's address is longer than Tidora accepts.");
  if (!valid_utf8(req.path)) return refuse(404, "Tidora has no such endpoint.");
  for (const auto& [name, value] : req.params) {
    if (!valid_utf8(name) || !valid_utf8(value)) return refuse(400, "The request's query is not valid UTF-8 text.");
  }
  return std::nullopt;
}

}  // namespace

ApiServer::ApiServer(OriginPolicy policy, size_t max_body_bytes, std::vector<Route> routes)
    : policy_(std::move(policy)), max_body_(max_body_bytes) {
  ConnectionLimits limits;
  // The body and what comes with it (request line and headers).
  limits.stream.request_bytes = max_body_ + kHeaderAllowance;
  server_ = std::make_unique<ConnectionServer>(limits);
  auto& svr = *server_;
  // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
  // service bind the same port and silently share its requests.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
  });
  // A declared length over the limit is refused before any of the body is read.
  svr.set_payload_max_length(max_body_);

  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    return guarded(req, res, [&] {
      if (auto refusal = unreadable(req)) {
        write_reply(*refusal, res);
        return httplib::Server::HandlerResponse::Handled;
      }
      Verdict v = policy_.judge(facts_of(req));
      if (!v.allow_origin.empty()) {
        res.set_header("Access-Control-Allow-Origin", v.allow_origin);
        res.set_header("Vary", "Origin");
      }
      switch (v.kind) {
        case Verdict::Kind::kServe: return httplib::Server::HandlerResponse::Unhandled;
        case Verdict::Kind::kPreflight:
          set_common_headers(res);
          res.status = 204;
          res.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
          res.set_header("Access-Control-Allow-Headers", "Content-Type");
          res.set_header("Access-Control-Max-Age", "600");
          return httplib::Server::HandlerResponse::Handled;
        case Verdict::Kind::kRefuse:
          write_reply(Reply::error(Status::error(ErrorKind::kBadInput, v.error)), res);
          res.status = v.status;
          return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });
  });

  for (auto& route : routes) {
    auto wrapped = [handler = std::move(route.handler), method = route.method, raw = route.raw_body](
                       const httplib::Request& req, httplib::Response& res) {
      guarded(req, res, [&] {
        ApiRequest api{req, nlohmann::json::object(), ""};
        if (res.has_header("Access-Control-Allow-Origin"))
          api.origin = res.get_header_value("Access-Control-Allow-Origin");
        // Every body is bounded in depth here, the large ones that their handlers read in pieces
        // included, so no value nested without end is parsed, stored or answered.
        // A body of raw bytes (the policy lets one through only where an address takes bytes) is
        // the handler's to read; it is no JSON.
        const bool bytes = method == "POST" && is_bytes_type(req.get_header_value("Content-Type"));
        if (method == "POST" && !bytes && !json_depth_within(req.body)) {
          write_reply(Reply::error(bad_input("The request body nests deeper than the " + std::to_string(kMaxJsonDepth) +
                                             " levels that Tidora reads.")),
                      res);
          return 0;
        }
        if (method == "POST" && !raw && !bytes) {
          if (!req.body.empty()) {
            api.body = nlohmann::json::parse(req.body, nullptr, false);
            if (api.body.is_discarded()) {
              write_reply(Reply::error(bad_input("The request body is not valid JSON.")), res);
              return 0;
            }
            if (!api.body.is_object()) {
              write_reply(Reply::error(bad_input("The request body must be a JSON object.")), res);
              return 0;
            }
          }
        }
        write_reply(handler(api), res);
        return 0;
      });
    };
    if (route.method == "GET") {
      svr.Get(route.pattern, wrapped);
    } else {
      svr.Post(route.pattern, wrapped);
    }
  }

  // Reached only by a throw that got past `guarded` (it cannot, but the library would otherwise
  // answer with the exception's text in a header).
  svr.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
    log_failure(req, "an unknown error");
    write_reply(Reply::error(internal_error(kInternalMessage)), res);
  });

  svr.set_error_handler(
      httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
        return guarded(req, res, [&] {
          auto* stream = ConnectionStream::current();
          if (stream && stream->over_limit()) res.status = 413;
          if (!res.body.empty() && res.status != 413) return httplib::Server::HandlerResponse::Unhandled;
          std::string message;
          switch (res.status) {
            // The path is named only when it is printable text; anything else is not echoed back.
            case 404:
              message = valid_utf8(req.path) && req.path.size() <= 200
                            ? "Tidora has no endpoint " + req.method + " " + req.path + "."
                            : "Tidora has no such endpoint.";
              break;
            case 413:
              message = "The request body is larger than the " + std::to_string(max_body_ / (1024 * 1024)) +
                        " MB that Tidora accepts.";
              break;
            case 400: message = "The request could not be read."; break;
            default: message = "Tidora API request failed: " + std::to_string(res.status); break;
          }
          int status = res.status;
          set_common_headers(res);
          res.set_content(dump_json({{"error", message}}), "application/json; charset=utf-8");
          res.status = status;
          return httplib::Server::HandlerResponse::Handled;
        });
      }));

  svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The path only (a query may carry a sign-in code or state), with control bytes masked so that
    // a request cannot forge log lines.
    std::string path = printable(req.path.substr(0, 300));
    std::fprintf(stdout, "%s %s %d\n", printable(req.method.substr(0, 20)).c_str(), path.c_str(), res.status);
    std::fflush(stdout);
  });
}

ApiServer::~ApiServer() = default;

Status ApiServer::bind(int port) {
  if (!server_->bind_to_port("127.0.0.1", port)) {
    return Status::error(ErrorKind::kInternal, "Unable to listen on 127.0.0.1:" + std::to_string(port) +
                                                   " (is another Tidora API already running?)");
  }
  static_cast<ConnectionServer&>(*server_).widen_listen_queue();
  return Status::ok();
}

void ApiServer::serve() { server_->listen_after_bind(); }

void ApiServer::stop() { server_->stop(); }

}  // namespace tidora::service::http
