#!/usr/bin/env python3
"""Writes the game's generated content under content/: guns, events, sounds, enemy and level
templates, and the scenes. Run it after changing any of the tables in this folder; the files
it writes are committed. --content-dir DIR writes them into DIR instead (the sync test)."""

import argparse

import ads
import common
import data_assets
import enemies
import environments
import levels
import onfoot_levels
import scenes

parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
parser.add_argument("--content-dir", default=common.ROOT,
                    help="content folder to write into (default: the repository's content/)")
# common.write reads ROOT when it writes, so this reaches every table module.
common.ROOT = parser.parse_args().content_dir

guns = data_assets.make_guns()
data_assets.make_events()
data_assets.make_sounds()
zombies = enemies.make_zombies()
# The campaign order: the vehicle levels, with the on-foot levels placed at their own slots.
level_paths = onfoot_levels.place(levels.make_levels(zombies),
                                  onfoot_levels.make_onfoot_levels(zombies))
scenes.make_startup()
scenes.make_menu(guns)
scenes.make_gameplay(level_paths, guns)
ads.make_test_scenes(scenes.toasts)
environments.make_environments()
print(f"content written: {len(guns)} guns, {len(level_paths)} levels")
