// ServiceFixture: a test with the built tidora-api (ServiceProcess) started in a process directory
// of its own before each test, and stopped after it.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "tests/service_process.h"

namespace tidora::service::testing {

class ServiceFixture : public ::testing::Test {
 protected:
  // Starts the service with no extra environment; a test that needs its own calls start() instead
  // (after overriding SetUp to start nothing).
  void SetUp() override { start(); }

  // Starts (or replaces) the service in dir_ with `env` added to its environment; a fatal failure
  // with the service's reason when it does not answer.
  void start(std::map<std::string, std::string> env = {});

  TempDir dir_;
  std::unique_ptr<ServiceProcess> service_;
};

}  // namespace tidora::service::testing
