#pragma once
// A GoogleTest suite whose tests share one dev server, started for the suite on a free port.

#include <gtest/gtest.h>

#include <string>

#include "devserver_process.h"
#include "platform/service_config.h"

namespace zelvio::testing {

class DevServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = new DevServer; }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }
    void SetUp() override { ASSERT_NE(server_->port(), 0) << "zelvio-devserver never said it was listening"; }

    // The build's service settings with every host sent to this suite's server.
    static ServiceConfig services() {
        ServiceConfig config = ServiceConfig::fromBuild();
        config.connectTo = {"::127.0.0.1:" + std::to_string(server_->port())};
        return config;
    }

    static inline DevServer* server_ = nullptr;
};

}  // namespace zelvio::testing
