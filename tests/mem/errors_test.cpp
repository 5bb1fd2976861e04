/*
 * Checks the text for an error code: number and message, the number alone when there is no
 * message, and nothing for 0 or below.
 */
#include <gtest/gtest.h>

#include "platform/machine.h"
#include "player/mem/errors.h"
#include "player/mem/states.h"

namespace {

using namespace zrv;

TEST(PlayerErrorText, NumberAndMessage) {
  struct Case {
    int code;
    const char* text;
  };
  const Case cases[] = {
      {0, ""},
      {-5, ""},
      {24, "Error 24 : Unknown file type"},
      {26, "Error 26"},
      {2, "Error 2 : File not found"},
      {29, "Error 29 : EMS "},
      {32, "Error 32 :  KB"},
      {60, "Error 60 : Sorry, XM files must be v1.04+"},
      {161, "Error 161 : Error while reading"},
      {162, "Error 162"},
  };
  // Compares exactly, so the trailing space of 29 and the double space of 32 count.
  for (const Case& c : cases) EXPECT_EQ(PlayerErrorText(c.code), c.text) << c.code;
}

// Code 99 takes its message from the global PlayerMessage; once that is empty, the separator goes
// too.
TEST(PlayerErrorText, NinetyNineCarriesTheComposedMessage) {
  *PlayerMessage = "XMS unavailable. EMS unavailable";
  EXPECT_EQ(PlayerErrorText(99), "Error 99 : XMS unavailable. EMS unavailable");
  PlayerMessage->clear();
  EXPECT_EQ(PlayerErrorText(99), "Error 99");
}

}  // namespace
