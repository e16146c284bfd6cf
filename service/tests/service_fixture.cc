/*
 * Puts a new ServiceProcess in service_, which destroys and so stops any earlier one before the
 * launch.
 */
#include "tests/service_fixture.h"

#include <utility>

namespace tidora::service::testing {

void ServiceFixture::start(std::map<std::string, std::string> env) {
  service_ = std::make_unique<ServiceProcess>(dir_.path(), std::move(env));
  std::string error;
  ASSERT_TRUE(service_->start(&error)) << error;
}

}  // namespace tidora::service::testing
