#!/usr/bin/env python3
"""The balance tool's arithmetic: what a player could afford by a level, and how the coins go on
the gun's upgrades (cheapest first, never past a maximum or the balance)."""
import argparse
import importlib.machinery
import importlib.util
import os
import sys
import unittest

parser = argparse.ArgumentParser()
parser.add_argument("--repo", required=True)
args, rest = parser.parse_known_args()

loader = importlib.machinery.SourceFileLoader("balance", os.path.join(args.repo, "tools", "balance"))
spec = importlib.util.spec_from_loader("balance", loader)
balance = importlib.util.module_from_spec(spec)
loader.exec_module(balance)

GUN = {"maxPowerLevels": 5, "maxSpeedLevels": 5, "maxReloadLevels": 5,
       "powerUpgradingInstance": {"initialValue": 150, "incrementalValuel": 60},
       "speedUpgradingInstance": {"initialValue": 150, "incrementalValuel": 60},
       "reloadUpgradingInstance": {"initialValue": 120, "incrementalValuel": 50}}
START = {"power": 0, "speed": 1, "reload": 1}


class Upgrades(unittest.TestCase):
    def test_cheapest_first_until_the_coins_run_out(self):
        # reload 170 (level 1), then power 150 (level 0) ... 170 + 150 = 320 leaves 80.
        self.assertEqual(balance.affordable_upgrades(GUN, START, 400),
                         {"power": 1, "speed": 1, "reload": 2})
        self.assertEqual(balance.affordable_upgrades(GUN, START, 100), START)

    def test_never_past_the_maximum(self):
        self.assertEqual(balance.affordable_upgrades(GUN, START, 10 ** 9),
                         {"power": 5, "speed": 5, "reload": 5})

    def test_a_gun_without_upgrades_stays_as_it_is(self):
        self.assertEqual(balance.affordable_upgrades({}, START, 10 ** 6), START)


class Coins(unittest.TestCase):
    def test_one_win_of_every_earlier_level(self):
        levels = [{"kills": 6}, {"kills": 8}, {"kills": 10}]
        self.assertEqual(balance.coins_by(0, levels, 2400), 2400)
        # 6 x 75 + 8 x 150 = 1650 on top of the start.
        self.assertEqual(balance.coins_by(2, levels, 2400), 4050)


class Campaign(unittest.TestCase):
    def test_reads_the_shipped_level_list_in_order(self):
        balance.CONTENT = os.path.join(args.repo, "content")
        levels = balance.campaign()
        self.assertEqual(len(levels), 40)
        self.assertEqual(len({lv["environment"] for lv in levels}), 4)
        self.assertTrue(all(not lv["aircraft"] for lv in levels[:5]), "the first levels teach")
        self.assertLess(levels[0]["kills"], levels[-1]["kills"])
        self.assertEqual([i for i, lv in enumerate(levels) if lv["rig"] == "on foot"],
                         [2, 5, 9, 13], "the on-foot levels at their places")


class Damage(unittest.TestCase):
    def test_the_rig_that_played_took_the_damage(self):
        cases = [({"vehicleDamage": 120}, 120),
                 ({"vehicleDamage": 120, "rig": "vehicle"}, 120),
                 ({"vehicleDamage": 0, "rig": "onFoot", "onFoot": {"damageTaken": 35}}, 35),
                 ({"vehicleDamage": 0, "rig": "onFoot"}, 0)]
        for run, damage in cases:
            self.assertEqual(balance.damage_taken(run), damage, run)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]] + rest)
