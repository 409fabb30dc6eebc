#!/usr/bin/env python3
"""The mutation harness's own logic, without a unit: a patch's header, what
a walk's output says, the copy of the tree kept in step with it, a patch
taken out again, and the summary line."""

import os
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import mutate  # noqa: E402

PATCH = """Edition: BUYERCODE_01_KOREA_KVO
Undoes: 23d4704
Seen: deleting every channel of one ensemble loses
  the whole list
Checked: DbFile.AnEnsembleWithoutServicesIsDroppedNotTheList fails

diff --git a/a.txt b/a.txt
--- a/a.txt
+++ b/a.txt
@@ -1,2 +1,2 @@
 one
-two
+TWO
"""


class Header(unittest.TestCase):
    def test_fields_and_their_continued_lines(self):
        with tempfile.NamedTemporaryFile("w", suffix=".patch", delete=False) as f:
            f.write(PATCH)
        try:
            h = mutate.read_header(f.name)
        finally:
            os.unlink(f.name)
        self.assertEqual("BUYERCODE_01_KOREA_KVO", h["edition"])
        self.assertEqual("23d4704", h["undoes"])
        self.assertEqual("deleting every channel of one ensemble loses the whole list", h["seen"])
        self.assertNotIn("diff --git a/a.txt b/a.txt", h.values())


class WalkOutput(unittest.TestCase):
    CASES = [
        ("a promise broken", 1,
         "walk: edition E, seed 5, 300 steps\n\nwalk: a promise broken at step 57 (edition E, seed 5):\n"
         "  - sound: the chips changed with nothing asked\n    front 0x10\n  - camera: late\n"
         "steps since the last look that found the unit whole (step 50):\n",
         ("found", 57, "sound: the chips changed with nothing asked")),
        ("every promise held", 0,
         "walk: edition E, seed 5, 300 steps\nwalk: 300 steps in edition E, seed 5: every promise held (512 s)\n"
         "  tested: camera 3\n",
         ("not found", 300, "")),
        ("the unit did not start", 1,
         "walk: a promise broken at step 0 (edition E, seed 5):\n  - hu start failed (exit 1): no such edition\n",
         ("found", 0, "hu start failed (exit 1): no such edition")),
        ("a walk that crashed", 1,
         "walk: edition E, seed 5, 300 steps\nTraceback (most recent call last):\n  File x\nKeyError: 'y'\n",
         ("walk failed", None, "exit 1: KeyError: 'y'")),
        ("held, but the exit says otherwise", 2,
         "walk: 300 steps in edition E, seed 5: every promise held (512 s)\n",
         ("walk failed", None, "exit 2: walk: 300 steps in edition E, seed 5: every promise held (512 s)")),
        ("told going on", 1,
         "walk: step 12 broke a promise (going on; screen s, log l):\n  - way out: HOME left the radio\n",
         ("found", 12, "way out: HOME left the radio")),
    ]

    def test_cases(self):
        for what, rc, text, want in self.CASES:
            with self.subTest(what):
                self.assertEqual(want, mutate.read_walk(rc, text))


def git(tree, *args):
    subprocess.run(["git", "-C", tree] + list(args), check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


class Copy(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tree = os.path.join(self.dir.name, "tree")
        os.makedirs(os.path.join(self.tree, "sub"))
        for name, text in (("a.txt", "one\ntwo\n"), ("sub/b.txt", "b\n"), (".gitignore", "ignored.txt\n")):
            with open(os.path.join(self.tree, name), "w") as f:
                f.write(text)
        with open(os.path.join(self.tree, "ignored.txt"), "w") as f:
            f.write("x\n")
        git(self.tree, "init", "-q")
        git(self.tree, "add", "a.txt", "sub/b.txt", ".gitignore")
        # The copy lies inside the tree's repository, as build-mutants/ does.
        self.copy = os.path.join(self.tree, "build-mutants", "slot1", "src")
        with open(os.path.join(self.tree, ".gitignore"), "a") as f:
            f.write("build-mutants/\n")

    def tearDown(self):
        self.dir.cleanup()

    def stamp(self, name):
        return os.stat(os.path.join(self.copy, name)).st_mtime_ns

    def test_only_what_changed_is_written_and_what_went_goes(self):
        self.assertEqual(3, mutate.sync_tree(self.tree, self.copy))
        self.assertFalse(os.path.exists(os.path.join(self.copy, "ignored.txt")))
        time.sleep(0.01)
        with open(os.path.join(self.tree, "a.txt"), "w") as f:
            f.write("one\nthree\n")
        with open(os.path.join(self.tree, "new.txt"), "w") as f:
            f.write("new\n")
        os.unlink(os.path.join(self.tree, "sub", "b.txt"))
        git(self.tree, "rm", "-q", "--cached", "sub/b.txt")
        self.assertEqual(3, mutate.sync_tree(self.tree, self.copy))
        with open(os.path.join(self.copy, "a.txt")) as f:
            self.assertEqual("one\nthree\n", f.read())
        self.assertTrue(os.path.exists(os.path.join(self.copy, "new.txt")))
        self.assertFalse(os.path.exists(os.path.join(self.copy, "sub", "b.txt")))
        self.assertEqual(0, mutate.sync_tree(self.tree, self.copy))

    def test_a_patch_goes_to_the_copy_and_out_again_newer(self):
        mutate.sync_tree(self.tree, self.copy)
        patch = os.path.join(self.dir.name, "m.patch")
        with open(patch, "w") as f:
            f.write(PATCH)
        self.assertEqual(["a.txt"], mutate.patched_paths(self.copy, patch))
        self.assertEqual("", mutate.git_apply(self.copy, ["--check", patch]).strip())
        kept = {"a.txt": mutate.read_bytes(os.path.join(self.copy, "a.txt"))}
        self.assertEqual("", mutate.git_apply(self.copy, [patch]).strip())
        with open(os.path.join(self.copy, "a.txt")) as f:
            self.assertEqual("one\nTWO\n", f.read())
        # The tree itself is untouched.
        with open(os.path.join(self.tree, "a.txt")) as f:
            self.assertEqual("one\ntwo\n", f.read())
        patched = self.stamp("a.txt")
        time.sleep(0.01)

        class Args:
            tree = self.tree
        slot = mutate.Slot.__new__(mutate.Slot)
        slot.copy, slot.args = self.copy, Args
        slot.put_back(kept)
        with open(os.path.join(self.copy, "a.txt")) as f:
            self.assertEqual("one\ntwo\n", f.read())
        # Older contents, a newer time: ninja rebuilds what the patch built.
        self.assertGreater(self.stamp("a.txt"), patched)

    def test_a_patch_that_does_not_apply(self):
        mutate.sync_tree(self.tree, self.copy)
        with open(os.path.join(self.copy, "a.txt"), "w") as f:
            f.write("else\n")
        patch = os.path.join(self.dir.name, "m.patch")
        with open(patch, "w") as f:
            f.write(PATCH)
        self.assertIn("patch does not apply", mutate.git_apply(self.copy, ["--check", patch]))


class List(unittest.TestCase):
    # A mend near a patch's lines moves them: a patch that no longer applies
    # drops out of the measure unseen until a run of hours tells it.
    def test_every_patch_applies_to_this_tree(self):
        for m in mutate.find_mutants([]):
            with self.subTest(m.name):
                self.assertEqual("", mutate.git_apply(mutate.SOURCE_DIR, ["--check", m.path]).strip())


class WalkTree(unittest.TestCase):
    def test_a_walk_taken_out_of_its_tree_alone_is_told(self):
        with tempfile.TemporaryDirectory() as root:
            walk = os.path.join(root, "tools", "walk", "walk.py")
            os.makedirs(os.path.dirname(walk))
            open(walk, "w").close()
            self.assertEqual(mutate.WALK_READS, mutate.walk_tree_lacks(walk))
            os.makedirs(os.path.join(root, "system"))
            os.makedirs(os.path.join(root, "sim", "bt", "data"))
            open(os.path.join(root, "sim", "bt", "data", "phones.txt"), "w").close()
            self.assertEqual([], mutate.walk_tree_lacks(walk))


class Summary(unittest.TestCase):
    def test_shares(self):
        R = mutate.Result
        mutants = [mutate.Mutant(n, "/p/%s.patch" % n, "E", {}) for n in ("a", "b", "c", "d")]
        results = [
            R("a", "E", 1, "found", 10, "x", 1.0), R("a", "E", 2, "found", 20, "x", 1.0),
            R("b", "E", 1, "found", 10, "x", 1.0), R("b", "E", 2, "not found", 300, "", 1.0),
            R("c", "E", 1, "not found", 300, "", 1.0), R("c", "E", 2, "walk failed", None, "exit 1", 1.0),
            R("d", "E", None, "does not build", None, "error", 0.0),
        ]
        self.assertEqual("found: 1 of 3 (33%) patches on every seed, 2 of 3 (67%) on some seed; "
                         "3 of 6 (50%) walks; 1 walks failed or timed out; 1 does not build",
                         mutate.summary(results, mutants))

    def test_a_find_the_unpatched_tree_made_too_does_not_count(self):
        R = mutate.Result
        mutants = [mutate.Mutant("baseline", None, "E", {}), mutate.Mutant("a", "/p/a.patch", "E", {})]
        results = [
            R("baseline", "E", 1, "found", 77, "alive: backstage died", 9.0),
            R("baseline", "E", 2, "not found", 300, "", 9.0),
            R("a", "E", 1, "found", 77, "alive: backstage died (exit 11)", 1.0),
            R("a", "E", 2, "found", 40, "sound: x", 1.0),
        ]
        self.assertEqual("found: 0 of 1 (0%) patches on every seed, 1 of 1 (100%) on some seed; 1 of 2 (50%) walks; "
                         "the tree unpatched held every promise on 1 of 2 walks (1 finds of the patches were its own: "
                         "a seed 1)", mutate.summary(results, mutants))


if __name__ == "__main__":
    unittest.main()
