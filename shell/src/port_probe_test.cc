// The quick look at the service's port: free, held by a listener, or left in TIME_WAIT by a
// closed connection (which a new listener may take, so it counts as free).
#include "port_probe.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace tidora::shell {
namespace {

// A listener as the service makes one, with SO_REUSEADDR (which its closed connections keep).
int listening_socket(int* port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  EXPECT_EQ(listen(fd, 4), 0);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  *port = ntohs(address.sin_port);
  return fd;
}

TEST(PortProbe, AListenerMakesThePortBusyUntilItCloses) {
  int port = 0;
  const int listener = listening_socket(&port);
  EXPECT_FALSE(loopback_port_is_free(port));

  // A connection accepted and closed by the server side leaves TIME_WAIT on the port.
  const int client = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const int accepted = accept(listener, nullptr, nullptr);
  close(accepted);
  close(listener);
  char byte = 0;
  EXPECT_EQ(read(client, &byte, 1), 0);
  close(client);
  EXPECT_TRUE(loopback_port_is_free(port));
}

}  // namespace
}  // namespace tidora::shell
