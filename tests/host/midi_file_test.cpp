/*
 * Checks that text lines of timed MIDI bytes are parsed into events, and that such events arrive
 * at the MPU-401 port when due. The parser tests pin the accepted syntax and the exact error text;
 * the last test boots the machine in virtual time, schedules events from a start time and steps
 * the clock, reading the bytes at port 0x330.
 */
#include "host/midi_file_schedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/machine.h"
#include "platform/mpu401.h"
#include "platform/ports.h"
#include "xm_fixture.h"

namespace {

using host::MidiEvent;

TEST(MidiFile, LinesGiveTimesAndBytes) {
  std::vector<MidiEvent> events;
  std::string error;
  // Covers comments, a blank line, a tab, lower-case and one-digit hex, and a last line with no
  // newline. Two lines may share a time, as those at 250 do.
  ASSERT_TRUE(host::MidiFileParse("# a take\n\n0 90 3C 64\n  250\t80 3c 0   # off\n250\n1000 b0 7 7F", events, error))
      << error;
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].milliseconds, 0u);
  EXPECT_EQ(events[0].bytes, (std::vector<uint8_t>{0x90, 0x3C, 0x64}));
  EXPECT_EQ(events[1].milliseconds, 250u);
  EXPECT_EQ(events[1].bytes, (std::vector<uint8_t>{0x80, 0x3C, 0x00}));
  EXPECT_EQ(events[2].milliseconds, 250u);  // a time alone
  EXPECT_TRUE(events[2].bytes.empty());
  EXPECT_EQ(events[3].milliseconds, 1000u);
  EXPECT_EQ(events[3].bytes, (std::vector<uint8_t>{0xB0, 0x07, 0x7F}));
}

TEST(MidiFile, ABadLineIsNamed) {
  struct Case {
    const char* text;
    const char* error;
  };
  for (Case c : {Case{"0 90 3C 64\nx 80\n", "line 2: \"x\" is not a time in milliseconds"},
                 Case{"-5 90\n", "line 1: \"-5\" is not a time in milliseconds"},
                 Case{"99999999999 90\n", "line 1: \"99999999999\" is not a time in milliseconds"},
                 Case{"100 90\n\n50 80\n", "line 3: the time goes back from 100 to 50 ms"},
                 Case{"0 9G\n", "line 1: \"9G\" is not a byte in hexadecimal"},
                 Case{"0 123\n", "line 1: \"123\" is not a byte in hexadecimal"},
                 Case{"0 0x90\n", "line 1: \"0x90\" is not a byte in hexadecimal"}}) {
    std::vector<MidiEvent> events;
    std::string error;
    EXPECT_FALSE(host::MidiFileParse(c.text, events, error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
  std::vector<MidiEvent> events;
  std::string error;
  const std::string path = xmfix::WriteTemp({'0', ' ', 'Z', '\n'}, "bad.txt");
  EXPECT_FALSE(host::MidiFileRead(path, events, error));
  EXPECT_EQ(error, path + ": line 1: \"Z\" is not a byte in hexadecimal");
  EXPECT_FALSE(host::MidiFileRead(path + ".missing", events, error));
  EXPECT_EQ(error, path + ".missing: cannot be read");
}

TEST(MidiFile, BytesReachTheMpuAtTheirTimes) {
  platform::Boot(platform::Profile{}, platform::TimeMode::Virtual);
  platform::outb(0x331, platform::kMpuCommandUart);
  // The acknowledge byte waits at the data port and has to be read first, or it would come out
  // ahead of the scheduled bytes.
  ASSERT_EQ(platform::inb(0x330), platform::kMpuAcknowledge);
  const platform::Nanos start = platform::Now();
  const platform::Nanos ms = 1'000'000;
  // The last event has no bytes, but its time still sets the returned end, 30 ms after the start.
  std::vector<MidiEvent> events = {{10, {0x90, 60}}, {20, {0x80}}, {30, {}}};
  EXPECT_EQ(host::MidiFileSchedule(events, start), start + 30 * ms);
  platform::RunUntil(start + 9 * ms);
  EXPECT_FALSE(platform::MpuInputPending());
  platform::RunUntil(start + 10 * ms);
  EXPECT_EQ(platform::inb(0x330), 0x90);
  EXPECT_EQ(platform::inb(0x330), 60);
  EXPECT_FALSE(platform::MpuInputPending());
  platform::RunUntil(start + 20 * ms);
  EXPECT_EQ(platform::inb(0x330), 0x80);
}

}  // namespace
