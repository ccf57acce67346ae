#include <gtest/gtest.h>

#include "platform/json.hpp"
#include "stream-core/protocol/core_errors.hpp"
#include "stream-core/local/local_stream_source.hpp"

namespace zyl::core {
namespace {

using platform::Json;

Json sourceRequest() {
  return Json{{"sourceId", "default"},
              {"sourceGeneration", "0123456789abcdef0123456789abcdef"},
              {"sourceName", "Display 1"},
              {"sourceWidth", 2560},
              {"sourceHeight", 1440}};
}

TEST(LocalPairingRecords, SourceReaderTakesTheFiveMembers) {
  const auto source = ZYLLocalStreamSource::read(sourceRequest());
  EXPECT_EQ(source, (ZYLLocalStreamSource{"default", "0123456789abcdef0123456789abcdef", "Display 1", 2560, 1440}));
}

TEST(LocalPairingRecords, SourceReaderRules) {
  struct Case {
    const char* name;
    const char* key;
    Json value;  // null removes the member
    bool accepted;
  };
  const Case cases[] = {
      {"largest width", "sourceWidth", 16384, true},
      {"smallest height", "sourceHeight", 1, true},
      {"other id", "sourceId", "display-2", false},
      {"empty id", "sourceId", "", false},
      {"upper-case generation", "sourceGeneration", "0123456789ABCDEF0123456789ABCDEF", false},
      {"31-digit generation", "sourceGeneration", "0123456789abcdef0123456789abcde", false},
      {"33-digit generation", "sourceGeneration", "0123456789abcdef0123456789abcdef0", false},
      {"zero width", "sourceWidth", 0, false},
      {"too high", "sourceHeight", 16385, false},
      {"width as float", "sourceWidth", 2560.0, false},
      {"width as boolean", "sourceWidth", true, false},
      {"name with control byte", "sourceName", "Display\n1", false},
      {"name of 257 bytes", "sourceName", std::string(257, 'n'), false},
      {"missing name", "sourceName", nullptr, false},
  };
  for (const auto& c : cases) {
    Json request = sourceRequest();
    if (c.value.is_null()) {
      request.erase(c.key);
    } else {
      request[c.key] = c.value;
    }
    if (c.accepted) {
      EXPECT_NO_THROW(ZYLLocalStreamSource::read(request)) << c.name;
    } else {
      try {
        ZYLLocalStreamSource::read(request);
        ADD_FAILURE() << c.name << " was accepted";
      } catch (const ZYLControlError& error) {
        EXPECT_EQ(error.kind(), ZYLControlError::Case::invalidRequest) << c.name;
      }
    }
  }
}

TEST(LocalPairingRecords, SourceMatchesOnlyItsOwnKeysAndTypes) {
  const auto source = ZYLLocalStreamSource::read(sourceRequest());
  const Json same{{"id", "default"},
                  {"generation", "0123456789abcdef0123456789abcdef"},
                  {"name", "Display 1"},
                  {"width", 2560},
                  {"height", 1440}};
  EXPECT_TRUE(source.matches(same));
  EXPECT_FALSE(source.matches(sourceRequest()));  // the request's key names
  Json floatWidth = same;
  floatWidth["width"] = 2560.0;
  EXPECT_FALSE(source.matches(floatWidth));
  Json otherName = same;
  otherName["name"] = "Display 2";
  EXPECT_FALSE(source.matches(otherName));
  Json missing = same;
  missing.erase("height");
  EXPECT_FALSE(source.matches(missing));
}

}  // namespace
}  // namespace zyl::core
