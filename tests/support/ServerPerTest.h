#pragma once
// A stand-in of its own for each test, in place of the one shared by the suite: for suites whose
// tests change the demo rows that the other tests read.
//
//     class DeletionTest : public testing_support::ServerPerTest<testing_support::StandinStartupTest> {...};
#include <memory>

#include "tests/platform/remote/StandinProcess.h"

namespace testing_support {

template <class Base>
class ServerPerTest : public Base {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        Base::server = std::make_unique<StandinProcess>();
        Base::SetUp();
    }
    void TearDown() override {
        Base::TearDown();
        Base::server.reset();
    }
};

}  // namespace testing_support
