"""The Python module against the library: renders equal to zrvplay's, refusals, keywords, facts."""
import os
import subprocess
import tempfile
import unittest
import wave

import numpy
import zrv

CORPUS = os.environ["ZRV_CORPUS"]
ZRVPLAY = os.environ["ZRVPLAY"]
FRAMES = 22050


def corpus(name):
    return os.path.join(CORPUS, name)


def zrvplay_frames(song, options, channels):
    """The first FRAMES frames of zrvplay's WAV render of song, as (frames, channels) int16."""
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "out.wav")
        subprocess.run([ZRVPLAY, "-q", "-o", out, "--max-seconds", "1", *options, corpus(song)], check=True)
        with wave.open(out) as wav:
            assert wav.getnchannels() == channels and wav.getsampwidth() == 2
            data = wav.readframes(FRAMES)
    return numpy.frombuffer(data, dtype="<i2").reshape(-1, channels)


class Renders(unittest.TestCase):
    # Each song with its settings as keywords and as zrvplay's options.
    CASES = [
        ("xyce-dans_la_rue.xm", {}, [], 2),
        ("ponylips.mod", {"rate": 22050, "interpolate": False}, ["--rate", "22050", "--no-interpolate"], 2),
        ("mm2flash.s3m", {"mode": "mono16", "rules": "tracker"}, ["--mode", "3", "--rules", "tracker"], 1),
        ("sonic_boom.669", {"mode": zrv.OutputMode.STEREO8, "filter_passes": 2}, ["--mode", "0", "--filter", "2"], 2),
    ]

    def test_render_equals_zrvplay(self):
        for song, keywords, options, channels in self.CASES:
            with self.subTest(song=song):
                player = zrv.Player.from_file(corpus(song), **keywords)
                frames = player.render(FRAMES)
                self.assertEqual(frames.dtype, numpy.int16)
                self.assertEqual(frames.shape, (FRAMES, channels))
                self.assertTrue(numpy.any(frames != 0))
                numpy.testing.assert_array_equal(frames, zrvplay_frames(song, options, channels))
                if keywords:  # the keywords are heard: the default settings sound otherwise
                    default = zrv.Player.from_file(corpus(song)).render(FRAMES)
                    self.assertFalse(numpy.array_equal(frames, default[:, :channels]))

    def test_from_memory_and_float_give_the_same_samples(self):
        with open(corpus("tdz3.mod"), "rb") as f:
            data = f.read()
        by_file = zrv.Player.from_file(corpus("tdz3.mod")).render(4096)
        for source in (data, bytearray(data), memoryview(data), numpy.frombuffer(data, dtype=numpy.uint8)):
            with self.subTest(source=type(source).__name__):
                numpy.testing.assert_array_equal(zrv.Player.from_memory(source).render(4096), by_file)
        floats = zrv.Player.from_memory(data).render_float(4096)
        self.assertEqual(floats.dtype, numpy.float32)
        numpy.testing.assert_array_equal(floats * 32768, by_file.astype(numpy.float32))

    def test_render_stops_at_the_songs_end(self):
        player = zrv.Player.from_file(corpus("tempo.mtm"), rate=8000)
        total = 0
        while not player.ended:
            block = player.render(100000)
            self.assertEqual(block.shape[1], 2)
            total += block.shape[0]
        self.assertAlmostEqual(total / 8000, player.info.seconds, delta=0.05)
        self.assertEqual(player.render(1000).shape, (0, 2))


class Refusals(unittest.TestCase):
    JUNK = (b"", b"\0" * 3000, bytes(range(256)) * 12)

    def test_junk_in_a_file_is_an_unknown_file_type(self):
        for junk in self.JUNK:
            with self.subTest(size=len(junk)), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "junk.bin")
                with open(path, "wb") as f:
                    f.write(junk)
                with self.assertRaises(zrv.Error) as refused:
                    zrv.Player.from_file(path)
                self.assertEqual(refused.exception.code, 24)
                self.assertEqual(str(refused.exception), "Error 24 : Unknown file type")

    def test_junk_in_memory_is_refused_with_its_code_in_the_text(self):
        # Bytes without a file name may still be tried as a 15-sample MOD, so the number varies.
        for junk in self.JUNK:
            with self.subTest(size=len(junk)):
                with self.assertRaises(zrv.Error) as refused:
                    zrv.Player.from_memory(junk)
                code = refused.exception.code
                self.assertIsInstance(code, int)
                self.assertTrue(str(refused.exception).startswith(f"Error {code} : "), str(refused.exception))

    def test_a_missing_file_is_an_error_with_its_code(self):
        with self.assertRaises(zrv.Error) as refused:
            zrv.Player.from_file("/nonexistent/song.xm")
        self.assertIsInstance(refused.exception.code, int)
        self.assertNotEqual(refused.exception.code, 24)

    def test_bad_keywords(self):
        cases = [
            ({"sample_rate": 44100}, TypeError),
            ({"songEnd": 1}, TypeError),
            ({"rate": "fast"}, TypeError),
            ({"rate": -1}, TypeError),
            ({"interpolate": "yes"}, TypeError),
            ({"rules": "protracker"}, ValueError),
            ({"mode": "surround"}, ValueError),
            ({"master_volume": 65}, ValueError),
            ({"panning": 100}, ValueError),
            ({"machine": "no such machine"}, ValueError),
        ]
        for keywords, error in cases:
            with self.subTest(keywords=keywords):
                with self.assertRaises(error):
                    zrv.Player.from_file(corpus("ponylips.mod"), **keywords)

    def test_calls_out_of_range(self):
        player = zrv.Player.from_file(corpus("ponylips.mod"))
        for call in (lambda: player.seek_order_row(player.info.orders, 0), lambda: player.seek_order_row(0, 64),
                     lambda: player.set_channel_muted(4, True), lambda: player.set_master_volume(65)):
            with self.assertRaises(ValueError):
                call()

    def test_a_render_too_large_for_memory_is_refused(self):
        for frames in (2**63, 2**64 - 1, 2**62):
            for render in (zrv.Player.render, zrv.Player.render_float):
                with self.subTest(frames=frames, render=render.__name__):
                    with self.assertRaises((ValueError, MemoryError)):
                        render(zrv.Player.from_file(corpus("ponylips.mod")), frames)


class Facts(unittest.TestCase):
    def test_info_texts_are_str(self):
        for song, channels in (("ponylips.mod", 4), ("juho-ihana_paiva.xm", 4), ("mm2flash.s3m", None),
                               ("blip.wav", 1), ("sonic_boom.669", 8)):
            with self.subTest(song=song):
                info = zrv.Player.from_file(corpus(song)).info
                for text in (info.format, info.title, info.rules, info.tracker, info.message, info.sample_store,
                             *info.instruments, *(s.name for s in info.samples)):
                    self.assertIs(type(text), str)
                self.assertGreater(info.seconds, 0)
                self.assertGreater(len(info.samples), 0)
                if channels is not None:
                    self.assertEqual(info.channels, channels)

    def test_probe(self):
        for song, name in (("juho-ihana_paiva.xm", "FastTracker 2 XM"), ("mm2flash.s3m", "Scream Tracker 3 S3M"),
                           ("ponylips.mod", "MOD"), ("tempo.mtm", "MultiTracker MTM")):
            with self.subTest(song=song), open(corpus(song), "rb") as f:
                self.assertEqual(zrv.probe(f.read()), name)
        self.assertIsNone(zrv.probe(b"\0" * 100))
        self.assertIsNone(zrv.probe(b""))

    def test_position_seeks_and_levels(self):
        player = zrv.Player.from_file(corpus("ponylips.mod"))
        self.assertEqual(player.channel_levels(), [0.0] * 4)
        player.seek_order_row(1, 16)
        player.render(1)
        at = player.position
        self.assertIsInstance(at, zrv.Position)
        self.assertEqual((at.order, at.row), (1, 16))
        self.assertEqual(at, (at.order, at.pattern, at.row, at.speed, at.tempo, at.seconds))
        player.seek_seconds(10.0)
        player.render(1)
        self.assertAlmostEqual(player.position.seconds, 10.0, delta=0.2)
        player.render(4410)
        levels = player.channel_levels()
        self.assertEqual(len(levels), 4)
        self.assertTrue(all(0.0 <= level <= 1.0 for level in levels))
        self.assertGreater(max(levels), 0.0)

    def test_docstrings(self):
        for thing in (zrv, zrv.Player, zrv.Player.from_file, zrv.Player.render, zrv.Player.render_float,
                      zrv.Player.info, zrv.Player.position, zrv.probe, zrv.Error):
            with self.subTest(thing=thing):
                self.assertTrue(thing.__doc__ and thing.__doc__.strip())


if __name__ == "__main__":
    unittest.main()
