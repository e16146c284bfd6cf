#include "http/api_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include <cstdio>
#include <exception>

namespace tidora::service::http {
namespace {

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
  if (!reply.html.empty()) {
    res.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
    res.set_content(reply.html, "text/html; charset=utf-8");
  } else {
    res.set_content(reply.json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json; charset=utf-8");
  }
}

RequestFacts facts_of(const httplib::Request& req) {
  RequestFacts f;
  f.method = req.method;
  f.host = req.get_header_value("Host");
  f.has_origin = req.has_header("Origin");
  f.origin = req.get_header_value("Origin");
  f.content_type = req.get_header_value("Content-Type");
  return f;
}

}  // namespace

bool ApiRequest::has_param(const std::string& name) const { return http.has_param(name.c_str()); }
std::string ApiRequest::param(const std::string& name) const { return http.get_param_value(name.c_str()); }
std::string ApiRequest::match(size_t index) const {
  return index < http.matches.size() ? std::string(http.matches[static_cast<int>(index)]) : std::string();
}

int http_status_for(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::kBadInput: return 400;
    case ErrorKind::kNotFound: return 404;
    case ErrorKind::kConflict: return 409;
    case ErrorKind::kNotEditable: return 422;
    case ErrorKind::kRefused: return 422;
    case ErrorKind::kNotConfigured: return 503;
    case ErrorKind::kUnauthorized: return 401;
    case ErrorKind::kUpstream: return 502;
    case ErrorKind::kInternal: return 500;
  }
  return 500;
}

nlohmann::json error_body(const Status& status) {
  nlohmann::json body = {{"error", status.message()}};
  switch (status.kind()) {
    case ErrorKind::kNotEditable: body["code"] = "not_editable"; break;
    case ErrorKind::kRefused: body["code"] = "refused"; break;
    case ErrorKind::kNotConfigured: body["code"] = "not_configured"; break;
    case ErrorKind::kUnauthorized: body["code"] = "needs_sign_in"; break;
    default: break;
  }
  return body;
}

Reply Reply::of(const Result<nlohmann::json>& result) {
  if (!result.is_ok()) return error(result.status());
  Reply r;
  r.json = *result;
  return r;
}

Reply Reply::error(const Status& status) {
  Reply r;
  r.status = http_status_for(status.kind());
  r.json = error_body(status);
  return r;
}

Reply Reply::page(int status, std::string html) {
  Reply r;
  r.status = status;
  r.html = std::move(html);
  return r;
}

Reply Reply::redirect(std::string location) {
  Reply r;
  r.location = std::move(location);
  return r;
}

ApiServer::ApiServer(OriginPolicy policy, size_t max_body_bytes, std::vector<Route> routes)
    : server_(std::make_unique<httplib::Server>()), policy_(std::move(policy)), max_body_(max_body_bytes) {
  auto& svr = *server_;
  // Only SO_REUSEADDR: the library's default also sets SO_REUSEPORT, which would let a second
  // service bind the same port and silently share its requests.
  svr.set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const void*>(&yes), sizeof yes);
  });
  svr.set_payload_max_length(max_body_);
  // Each open keep-alive connection holds a worker, and a run's request may wait in the pacer, so
  // keep enough workers for a browser's six connections and the run, and no more.
  svr.new_task_queue = [] { return new httplib::ThreadPool(12); };
  svr.set_keep_alive_max_count(100);
  // Large runs arrive as one body; give a slow sender time to finish it.
  svr.set_read_timeout(30, 0);

  svr.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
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

  for (auto& route : routes) {
    auto wrapped = [handler = std::move(route.handler), method = route.method, raw = route.raw_body](
                       const httplib::Request& req, httplib::Response& res) {
      ApiRequest api{req, nlohmann::json::object(), ""};
      if (res.has_header("Access-Control-Allow-Origin")) api.origin = res.get_header_value("Access-Control-Allow-Origin");
      if (method == "POST" && !raw) {
        if (!req.body.empty()) {
          api.body = nlohmann::json::parse(req.body, nullptr, false);
          if (api.body.is_discarded()) {
            write_reply(Reply::error(bad_input("The request body is not valid JSON.")), res);
            return;
          }
          if (!api.body.is_object()) {
            write_reply(Reply::error(bad_input("The request body must be a JSON object.")), res);
            return;
          }
        }
      }
      Reply reply;
      try {
        reply = handler(api);
      } catch (const std::exception& e) {
        // Handlers report failures as values; reaching here is our own fault.
        std::fprintf(stderr, "tidora-api: %s %s failed: %s\n", req.method.c_str(), req.path.c_str(), e.what());
        reply = Reply::error(internal_error("Tidora could not handle this request; see the service log."));
      }
      write_reply(reply, res);
    };
    if (route.method == "GET") {
      svr.Get(route.pattern, wrapped);
    } else {
      svr.Post(route.pattern, wrapped);
    }
  }

  svr.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    std::string message;
    switch (res.status) {
      case 404: message = "Tidora has no endpoint " + req.method + " " + req.path + "."; break;
      case 413:
        message = "The request body is larger than the " + std::to_string(max_body_ / (1024 * 1024)) +
                  " MB that Tidora accepts.";
        break;
      case 400: message = "The request could not be read."; break;
      default: message = "Tidora API request failed: " + std::to_string(res.status); break;
    }
    int status = res.status;
    set_common_headers(res);
    res.set_content(nlohmann::json({{"error", message}}).dump(), "application/json; charset=utf-8");
    res.status = status;
    return httplib::Server::HandlerResponse::Handled;
  }));

  svr.set_logger([](const httplib::Request& req, const httplib::Response& res) {
    // The path only: a query may carry a sign-in code or state.
    std::fprintf(stdout, "%s %s %d\n", req.method.c_str(), req.path.c_str(), res.status);
    std::fflush(stdout);
  });
}

ApiServer::~ApiServer() = default;

Status ApiServer::bind(int port) {
  if (!server_->bind_to_port("127.0.0.1", port)) {
    return Status::error(ErrorKind::kInternal, "Unable to listen on 127.0.0.1:" + std::to_string(port) +
                                                   " (is another Tidora API already running?)");
  }
  return Status::ok();
}

void ApiServer::serve() { server_->listen_after_bind(); }

void ApiServer::stop() { server_->stop(); }

}  // namespace tidora::service::http
