#pragma once
// Each bad disc refused with one line that says why: the cases of a table opened in turn.
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "host/common/errors.h"
#include "host/disc/open_disc.h"

namespace testing_support {

struct DiscErrorCase {
  std::string path;
  std::string says;  // a part of the one line of the error
};

inline void ExpectDiscErrors(std::span<const DiscErrorCase> cases) {
  for (const DiscErrorCase& c : cases) {
    try {
      host::OpenDisc(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const host::DiscError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << "one line";
    }
  }
}

}  // namespace testing_support
