/*
 * Parses machine profiles from comma-separated key=value text and derives the BLASTER string of
 * each card. A key left out keeps its default, and a bad pair makes the parse return nothing and
 * fill in the error text.
 */
#include <gtest/gtest.h>

#include "platform/profile.h"

namespace {

using namespace platform;

TEST(Profile, EmptyTextGivesTheDefaults) {
  std::string error;
  auto p = ParseProfile("", error);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->card, CardKind::Sb16);
  EXPECT_EQ(p->base, 0x220);
  EXPECT_EQ(p->irq, 5);
  EXPECT_EQ(p->dma, 1);
  EXPECT_EQ(p->hdma, 5);
  EXPECT_EQ(p->mpu, 0x330);
  EXPECT_EQ(p->xmsBytes, 16u << 20);
  EXPECT_EQ(p->emsBytes, 0u);
  EXPECT_FALSE(p->v86);
  EXPECT_EQ(p->heapBytes, 560u << 10);
}

TEST(Profile, EveryKeyIsRead) {
  std::string error;
  // Each value differs from its default, so a key that was skipped would show.
  auto p = ParseProfile("card=sbpro,base=0x240,irq=7,dma=3,hdma=6,mpu=0x300,xms=0,ems=4M,v86=on,heap=300K",
                        error);
  ASSERT_TRUE(p) << error;
  EXPECT_EQ(p->card, CardKind::SbPro);
  EXPECT_EQ(p->base, 0x240);
  EXPECT_EQ(p->irq, 7);
  EXPECT_EQ(p->dma, 3);
  EXPECT_EQ(p->hdma, 6);
  EXPECT_EQ(p->mpu, 0x300);
  EXPECT_EQ(p->xmsBytes, 0u);
  EXPECT_EQ(p->emsBytes, 4u << 20);
  EXPECT_TRUE(p->v86);
  EXPECT_EQ(p->heapBytes, 300u << 10);
}

TEST(Profile, UnparsableValuesAreRefusedWithTheirPairNamed) {
  // The list covers unknown names and keys, numbers out of range, a size that is no number and a
  // key with no value. 0x10000, for one, is just too large for a 16-bit port.
  for (const char* bad : {"card=gus", "irq=16", "dma=8", "heap=600K", "xms=lots", "base=0x10000",
                          "speed=fast", "v86=maybe", "irq"}) {
    std::string error;
    EXPECT_FALSE(ParseProfile(bad, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST(Profile, TheBlasterOfEachCard) {
  Profile p;
  EXPECT_EQ(DefaultBlaster(p), "A220 I5 D1 H5 P330 T6");
  // The profile still holds hdma and mpu, but only the SB16's string carries H and P.
  p.card = CardKind::SbPro;
  EXPECT_EQ(DefaultBlaster(p), "A220 I5 D1 T4");
  p.card = CardKind::Sb2;
  EXPECT_EQ(DefaultBlaster(p), "A220 I5 D1 T3");
  p.card = CardKind::None;
  EXPECT_EQ(DefaultBlaster(p), "");
}

}  // namespace
