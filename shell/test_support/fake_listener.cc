// Test stand-in for the local API service and for strangers on a port.
//   fake_listener [--port N] [--ignore-term] [anything else…]
// With --port it listens on 127.0.0.1:N (0 picks a free port) and prints "listening PORT"; with
// TIDORA_FAKE_SERVE set in its environment it listens on TIDORA_API_PORT instead, as the service
// would. Every run first prints "pid PID", "cwd DIR", its arguments and the three TIDORA_*
// variables, one a line, so a test can read what a launch gave it; then it waits until killed,
// answering each connection with a bare HTTP reply "pid PID". With --ignore-term it survives
// SIGTERM. With TIDORA_FAKE_FAIL set it writes that text as its last error (the service's
// tidora-api.last-error.json, in its working directory) and ends at once with status 1, as a
// service that cannot start does. Extra words only shape the command line that ps shows.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
  int port = -1;
  bool ignore_term = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) port = std::atoi(argv[++i]);
    if (std::strcmp(argv[i], "--ignore-term") == 0) ignore_term = true;
  }
  if (ignore_term) std::signal(SIGTERM, SIG_IGN);
  if (port < 0 && std::getenv("TIDORA_FAKE_SERVE") && std::getenv("TIDORA_API_PORT")) {
    port = std::atoi(std::getenv("TIDORA_API_PORT"));
  }

  char cwd[4096] = "";
  if (!getcwd(cwd, sizeof cwd)) cwd[0] = '\0';
  std::printf("pid %d\ncwd %s\n", static_cast<int>(getpid()), cwd);
  for (int i = 1; i < argc; ++i) std::printf("arg %s\n", argv[i]);
  for (const char* name : {"TIDORA_API_PORT", "TIDORA_WEB_ORIGIN", "TIDORA_CORS_ORIGIN", "TIDORA_KEEP"}) {
    const char* value = std::getenv(name);
    std::printf("env %s=%s\n", name, value ? value : "(unset)");
  }
  std::fflush(stdout);

  if (const char* fail = std::getenv("TIDORA_FAKE_FAIL")) {
    if (FILE* out = std::fopen("tidora-api.last-error.json", "w")) {
      std::fprintf(out, "{\"error\":\"%s\",\"wayOut\":\"Move the history aside.\"}\n", fail);
      std::fclose(out);
    }
    return 1;
  }

  if (port >= 0) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0) {
      std::perror("fake_listener: listen");
      return 1;
    }
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    std::printf("listening %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    const std::string body = "pid " + std::to_string(getpid());
    const std::string reply =
        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    for (;;) {
      const int client = accept(fd, nullptr, nullptr);
      if (client < 0) continue;
      char request[2048];
      if (read(client, request, sizeof request) > 0) {
        if (write(client, reply.data(), reply.size()) < 0) std::perror("fake_listener: write");
      }
      close(client);
    }
  }
  for (;;) pause();
}
