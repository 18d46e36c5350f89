"""The people of the game and the kitten: the heroine, her sister, the baker, the shopkeeper,
the neighbour (assets/models/characters/NAME.glb).

Every person shares one skeleton of 21 joints (hips, spine, chest, neck, head; per side a
shoulder, upper arm, forearm, hand, thigh, shin, foot and toe) and differs in proportions,
hair, face and outfit. The heroine has every clip the game plays on her (see HEROINE_CLIPS and
docs/MODELS.md); the others have Idle and Talk (her sister also sits as a passenger and waves).
Clip lengths match the states of the controllers in assets/animations/, so a state and its clip
loop together. Run by ./scripts/make_art.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402


def joints(h):
    """The skeleton, scaled by the figure's height h (the heroine is 1.65 m)."""
    s = h / 1.65
    j = [("Hips", None, (0, 0, 0.95), (0, 0, 1.05)),
         ("Spine", "Hips", (0, 0, 1.05), (0, 0, 1.2)),
         ("Chest", "Spine", (0, 0, 1.2), (0, 0, 1.38)),
         ("Neck", "Chest", (0, 0, 1.38), (0, 0, 1.46)),
         ("Head", "Neck", (0, 0, 1.46), (0, 0, 1.7))]
    for side, x in (("L", 1), ("R", -1)):
        j += [("Shoulder" + side, "Chest", (0.05 * x, 0, 1.36), (0.17 * x, 0, 1.36)),
              ("UpperArm" + side, "Shoulder" + side, (0.19 * x, 0, 1.36), (0.21 * x, 0, 1.09)),
              ("LowerArm" + side, "UpperArm" + side, (0.21 * x, 0, 1.09), (0.22 * x, 0, 0.85)),
              ("Hand" + side, "LowerArm" + side, (0.22 * x, 0, 0.85), (0.22 * x, 0, 0.75)),
              ("UpperLeg" + side, "Hips", (0.09 * x, 0, 0.93), (0.09 * x, 0, 0.5)),
              ("LowerLeg" + side, "UpperLeg" + side, (0.09 * x, 0, 0.5), (0.09 * x, 0, 0.09)),
              ("Foot" + side, "LowerLeg" + side, (0.09 * x, 0, 0.09), (0.09 * x, -0.13, 0.03)),
              ("Toe" + side, "Foot" + side, (0.09 * x, -0.13, 0.03), (0.09 * x, -0.2, 0.02))]
    scaled = []
    for name, parent, head, tail in j:
        scaled.append((name, parent, tuple(v * s for v in head), tuple(v * s for v in tail)))
    return scaled


def figure(name, look, h=1.65):
    """Builds the rig and the body of one person. look: colours and hair style."""
    s = h / 1.65
    rig = c.armature(name, joints(h))
    skin = c.material("Skin", look["skin"], 0.8)
    hair = c.material("Hair", look["hair"], 0.6)
    top = c.material("Top", look["top"], 0.8)
    bottom = c.material("Bottom", look["bottom"], 0.8)
    shoes = c.material("Shoes", look["shoes"], 0.5)
    eye = c.material("Eye", "#2B1D1A", 0.3)
    white = c.material("EyeWhite", "#FFFFFF", 0.4)
    lips = c.material("Lips", look.get("lips", "#D9637E"), 0.6)
    blush = c.material("Blush", "#F4A6A6", 0.9)

    def P(v):  # scales a point by the figure's height
        return tuple(x * s for x in v)

    parts = []

    def add(ob, bone):
        parts.append((ob, bone))

    # Torso and hips in the outfit; a skirt or trousers below.
    add(c.box("Pelvis", P((0.3, 0.19, 0.16)), P((0, 0, 0.96)), bottom, bevel=0.03 * s), "Hips")
    if look.get("skirt"):
        add(c.cylinder("Skirt", 0.19 * s, 0.26 * s, P((0, 0, 0.86)), bottom, segments=10,
                       radius2=0.15 * s), "Hips")
    add(c.box("Waist", P((0.26, 0.16, 0.16)), P((0, 0, 1.12)), top, bevel=0.03 * s), "Spine")
    add(c.box("Torso", P((0.34, 0.2, 0.22)), P((0, 0, 1.28)), top, bevel=0.05 * s), "Chest")
    if look.get("apron"):
        apron = c.material("Apron", look["apron"], 0.9)
        add(c.box("ApronTop", P((0.26, 0.02, 0.2)), P((0, -0.105, 1.24)), apron), "Chest")
        add(c.box("ApronSkirt", P((0.3, 0.02, 0.34)), P((0, -0.1, 0.95)), apron), "Hips")
    add(c.cylinder("NeckSkin", 0.045 * s, 0.1 * s, P((0, 0, 1.42)), skin, segments=8), "Neck")
    # Head: a big friendly head (stylised), eyes with whites, brows, mouth and cheeks.
    head_c = P((0, 0, 1.58))
    add(c.sphere("HeadSkin", 0.125 * s, head_c, skin, scale=(1, 0.95, 1.08), segments=14, rings=8),
        "Head")
    for x in (0.045, -0.045):
        add(c.sphere("EyeWhite", 0.026 * s, P((x, -0.108, 1.595)), white, scale=(1, 0.5, 1.2),
                     segments=8, rings=5), "Head")
        add(c.sphere("Pupil", 0.016 * s, P((x, -0.121, 1.592)), eye, scale=(1, 0.5, 1.3),
                     segments=8, rings=5), "Head")
        add(c.box("Brow", P((0.04, 0.01, 0.008)), P((x, -0.115, 1.635)), hair), "Head")
        add(c.sphere("Cheek", 0.018 * s, P((x * 1.5, -0.105, 1.55)), blush, scale=(1, 0.4, 0.6),
                     segments=6, rings=4), "Head")
    add(c.box("Mouth", P((0.04, 0.01, 0.012)), P((0, -0.118, 1.525)), lips), "Head")
    add(c.box("Nose", P((0.016, 0.02, 0.025)), P((0, -0.125, 1.565)), skin), "Head")
    # Hair: a cap over the back and top of the head, a fringe, and the style's extra.
    add(c.sphere("HairCap", 0.135 * s, P((0, 0.012, 1.605)), hair, scale=(1.02, 1, 1.0),
                 segments=14, rings=8), "Head")
    add(c.box("Fringe", P((0.2, 0.05, 0.05)), P((0, -0.095, 1.68)), hair, rot=(-15, 0, 0),
              bevel=0.015 * s), "Head")
    style = look.get("style")
    if style == "ponytail":
        add(c.sphere("Tie", 0.03 * s, P((0, 0.12, 1.64)), hair), "Head")
        add(c.cone("Ponytail", 0.06 * s, 0.3 * s, P((0, 0.16, 1.5)), hair, rot=(-160, 0, 0)),
            "Head")
    elif style == "long":
        add(c.box("LongHair", P((0.26, 0.1, 0.34)), P((0, 0.08, 1.46)), hair, bevel=0.04 * s),
            "Head")
    elif style == "bun":
        add(c.sphere("Bun", 0.06 * s, P((0, 0.07, 1.74)), hair), "Head")
    elif style == "pigtails":
        for x in (0.12, -0.12):
            add(c.sphere("Pigtail", 0.05 * s, P((x, 0.04, 1.6)), hair, scale=(0.8, 0.8, 1.4)),
                "Head")
    if look.get("hat") == "chef":
        hat = c.material("Hat", "#FFFFFF", 0.9)
        add(c.cylinder("HatBand", 0.12 * s, 0.08 * s, P((0, 0, 1.71)), hat, segments=12), "Head")
        add(c.sphere("HatPuff", 0.14 * s, P((0, 0, 1.8)), hat, scale=(1, 1, 0.6)), "Head")
    if look.get("glasses"):
        frame = c.material("Frames", "#3A3A44", 0.4)
        for x in (0.045, -0.045):
            add(c.box("Lens", P((0.05, 0.008, 0.035)), P((x, -0.128, 1.597)), frame), "Head")
    # Arms: sleeves in the outfit, then skin; hands as small balls.
    for side, x in (("L", 1), ("R", -1)):
        add(c.sphere("ShoulderBall", 0.055 * s, P((0.17 * x, 0, 1.345)), top), "Shoulder" + side)
        sleeve = top if look.get("long_sleeves") else skin
        add(c.cylinder("UpperArmMesh", 0.042 * s, 0.27 * s, P((0.2 * x, 0, 1.225)), sleeve,
                       segments=8, rot=(0, 4 * x, 0)), "UpperArm" + side)
        add(c.cylinder("LowerArmMesh", 0.036 * s, 0.24 * s, P((0.215 * x, 0, 0.97)), skin,
                       segments=8, radius2=0.03 * s), "LowerArm" + side)
        add(c.sphere("HandMesh", 0.042 * s, P((0.22 * x, 0, 0.8)), skin, scale=(0.8, 1, 1.2),
                     segments=8, rings=5), "Hand" + side)
        legwear = bottom if look.get("trousers") else skin
        add(c.cylinder("ThighMesh", 0.065 * s, 0.43 * s, P((0.09 * x, 0, 0.715)), legwear,
                       segments=8, radius2=0.05 * s), "UpperLeg" + side)
        add(c.cylinder("ShinMesh", 0.048 * s, 0.41 * s, P((0.09 * x, 0, 0.3)),
                       bottom if look.get("trousers") else skin, segments=8, radius2=0.036 * s),
            "LowerLeg" + side)
        add(c.box("ShoeMesh", P((0.09, 0.17, 0.07)), P((0.09 * x, -0.05, 0.04)), shoes,
                  bevel=0.02 * s), "Foot" + side)
        add(c.box("ToeMesh", P((0.085, 0.06, 0.05)), P((0.09 * x, -0.16, 0.03)), shoes,
                  bevel=0.015 * s), "Toe" + side)
    c.bind(rig, parts)
    return rig


# ---------------------------------------------------------------------------------------------
# Clips. Rotations are about each bone's own axes (degrees): for the limbs, which hang down,
# X swings forward (negative) and back (positive) and Z swings out to the side; for the spine,
# X bends forward (positive) and Y twists.


def sides(a):
    return {"L": a, "R": -a}


def walk_keys(length, swing, arm, bob, lean=0.0, knee=30):
    q = length / 4
    k = {"@root": [(0, (0, 0, 0)), (q, (0, bob, 0)), (2 * q, (0, 0, 0)), (3 * q, (0, bob, 0))],
         "Spine": [(0, (lean, 4, 0)), (2 * q, (lean, -4, 0))]}
    for side, sign in (("L", 1), ("R", -1)):
        k["UpperLeg" + side] = [(0, (-swing * sign, 0, 0)), (2 * q, (swing * sign, 0, 0))]
        k["LowerLeg" + side] = [(0, (knee * (0.2 if sign > 0 else 1), 0, 0)),
                                (q, (knee * (0.5 if sign > 0 else 0.2), 0, 0)),
                                (2 * q, (knee * (1 if sign > 0 else 0.2), 0, 0)),
                                (3 * q, (knee * (0.2 if sign > 0 else 0.5), 0, 0))]
        k["UpperArm" + side] = [(0, (arm * sign, 0, -6 * sign)), (2 * q, (-arm * sign, 0, -6 * sign))]
        k["LowerArm" + side] = [(0, (-15 - (10 if run_like(swing) else 0), 0, 0))]
    return k


def run_like(swing):
    return swing > 40


def idle_keys(length):
    h = length / 2
    k = {"@root": [(0, (0, 0, 0)), (h, (0, -0.01, 0))],
         "Chest": [(0, (0, 0, 0)), (h, (-3, 0, 0))],
         "Head": [(0, (0, 0, 0)), (h, (2, 5, 0))]}
    for side, sign in (("L", 1), ("R", -1)):
        k["UpperArm" + side] = [(0, (0, 0, -5 * sign)), (h, (-3, 0, -7 * sign))]
        k["LowerArm" + side] = [(0, (-10, 0, 0)), (h, (-14, 0, 0))]
    return k


def talk_keys(length):
    q = length / 4
    k = idle_keys(length)
    k["Head"] = [(0, (0, 0, 0)), (q, (-6, 8, 0)), (2 * q, (4, -4, 0)), (3 * q, (-3, 6, 3))]
    k["UpperArmR"] = [(0, (-20, 0, 12)), (q, (-40, 0, 20)), (2 * q, (-25, 0, 10)),
                      (3 * q, (-45, 0, 18))]
    k["LowerArmR"] = [(0, (-60, 0, 0)), (q, (-80, 0, 0)), (2 * q, (-55, 0, 0)),
                      (3 * q, (-75, 0, 0))]
    return k


def sit_keys(hands_forward=True):
    k = {"@root": [(0, (0, -0.42, 0))]}
    for side in ("L", "R"):
        k["UpperLeg" + side] = [(0, (-90, 0, 0))]
        k["LowerLeg" + side] = [(0, (90, 0, 0))]
        if hands_forward:
            k["UpperArm" + side] = [(0, (-50, 0, 0))]
            k["LowerArm" + side] = [(0, (-40, 0, 0))]
    return k


def drive_keys(length):
    k = sit_keys()
    h = length / 2
    # Hands on the wheel, turning it a little from side to side.
    k["Chest"] = [(0, (0, 0, 0)), (h, (0, 0, 3))]
    k["UpperArmL"] = [(0, (-55, 0, 15)), (h, (-50, 0, 10))]
    k["UpperArmR"] = [(0, (-50, 0, -10)), (h, (-55, 0, -15))]
    return k


def one_shot(frames):
    return frames


HEROINE_CLIPS = {
    # name: (length s, loop) — Idle, Walk, Run, Wave and Spin as in PlayerLocomotion.yaml.
    "Idle": (2.4, True), "Walk": (1.1, True), "Run": (0.7, True),
    "GetIn": (1.0, False), "Drive": (2.0, True), "Sit": (2.0, True),
    "PickUp": (1.2, False), "Carry": (1.1, True), "Water": (2.0, True), "Push": (1.1, True),
    "Talk": (2.0, True), "Pose": (2.0, True), "Wave": (1.6, True), "Spin": (1.2, True),
    "Celebrate": (1.4, True), "Sad": (2.4, True),
}


def heroine_clips(rig):
    L = HEROINE_CLIPS
    c.clip(rig, "Idle", L["Idle"][0], idle_keys(L["Idle"][0]))
    c.clip(rig, "Walk", L["Walk"][0], walk_keys(L["Walk"][0], 28, 22, 0.025))
    c.clip(rig, "Run", L["Run"][0], walk_keys(L["Run"][0], 50, 45, 0.05, lean=10, knee=70))
    # Getting in: a step up and a turn into the seat, ending seated.
    gi = sit_keys()
    gi["@root"] = [(0, (0, 0, 0)), (0.5, (0, -0.1, 0)), (1.0, (0, -0.42, 0))]
    gi["Hips"] = [(0, (0, 0, 0)), (0.5, (0, 45, 0)), (1.0, (0, 0, 0))]
    for side in ("L", "R"):
        gi["UpperLeg" + side] = [(0, (0, 0, 0)), (0.5, (-50, 0, 0)), (1.0, (-90, 0, 0))]
        gi["LowerLeg" + side] = [(0, (0, 0, 0)), (0.5, (60, 0, 0)), (1.0, (90, 0, 0))]
    c.clip(rig, "GetIn", L["GetIn"][0], gi, loop=False)
    c.clip(rig, "Drive", L["Drive"][0], drive_keys(L["Drive"][0]))
    sit = sit_keys(hands_forward=False)
    sit["UpperArmL"] = [(0, (-20, 0, 0)), (1.0, (-22, 0, 0))]
    sit["UpperArmR"] = [(0, (-20, 0, 0)), (1.0, (-22, 0, 0))]
    c.clip(rig, "Sit", L["Sit"][0], sit)
    # Picking up: bend at hips and knees, reach down, rise.
    pu = {"@root": [(0, (0, 0, 0)), (0.5, (0, -0.25, 0)), (1.2, (0, 0, 0))],
          "Spine": [(0, (0, 0, 0)), (0.5, (40, 0, 0)), (1.2, (0, 0, 0))]}
    for side in ("L", "R"):
        pu["UpperLeg" + side] = [(0, (0, 0, 0)), (0.5, (-55, 0, 0)), (1.2, (0, 0, 0))]
        pu["LowerLeg" + side] = [(0, (0, 0, 0)), (0.5, (75, 0, 0)), (1.2, (0, 0, 0))]
        pu["UpperArm" + side] = [(0, (0, 0, 0)), (0.5, (-45, 0, 0)), (1.2, (-10, 0, 0))]
    c.clip(rig, "PickUp", L["PickUp"][0], pu, loop=False)
    # Carrying a bag: the walk's legs, the right arm holding the bag out a little (the bag hangs
    # on the hand, where the scene's WaeringBagPos is).
    carry = walk_keys(L["Carry"][0], 24, 18, 0.02)
    carry["UpperArmR"] = [(0, (-8, 0, 14))]
    carry["LowerArmR"] = [(0, (-20, 0, 0))]
    c.clip(rig, "Carry", L["Carry"][0], carry)
    # Watering: the can held forward in the right hand, tipping.
    water = idle_keys(L["Water"][0])
    water["UpperArmR"] = [(0, (-55, 0, 5)), (1.0, (-65, 0, 5))]
    water["LowerArmR"] = [(0, (-10, 0, 0))]
    water["HandR"] = [(0, (0, 0, 0)), (1.0, (30, 0, 0))]
    water["Spine"] = [(0, (10, 0, 0))]
    c.clip(rig, "Water", L["Water"][0], water)
    # Pushing the pram: leaning in, both hands forward on the handle, short steps.
    push = walk_keys(L["Push"][0], 22, 0, 0.015, lean=14)
    for side in ("L", "R"):
        push["UpperArm" + side] = [(0, (-60, 0, 0))]
        push["LowerArm" + side] = [(0, (-30, 0, 0))]
    c.clip(rig, "Push", L["Push"][0], push)
    c.clip(rig, "Talk", L["Talk"][0], talk_keys(L["Talk"][0]))
    # The video's moves: a pose (hand on hip, the other up), a wave, a spin.
    pose = idle_keys(L["Pose"][0])
    pose["UpperArmL"] = [(0, (0, 0, 40)), (1.0, (0, 0, 45))]
    pose["LowerArmL"] = [(0, (-100, 0, 0))]
    pose["UpperArmR"] = [(0, (0, 0, -160)), (1.0, (0, 0, -150))]
    pose["Hips"] = [(0, (0, 0, 6)), (1.0, (0, 0, 8))]
    pose["Head"] = [(0, (0, 0, -8))]
    c.clip(rig, "Pose", L["Pose"][0], pose)
    wave = idle_keys(L["Wave"][0])
    wave["UpperArmR"] = [(0, (0, 0, -150))]
    wave["LowerArmR"] = [(0, (0, 0, -25)), (0.4, (0, 0, 25)), (0.8, (0, 0, -25)), (1.2, (0, 0, 25))]
    wave["Head"] = [(0, (0, 0, -6))]
    c.clip(rig, "Wave", L["Wave"][0], wave)
    spin_len = L["Spin"][0]
    spin = {"Hips": [(i * spin_len / 4, (0, 90 * i, 0)) for i in range(5)]}
    for side, sign in (("L", 1), ("R", -1)):
        spin["UpperArm" + side] = [(0, (0, 0, 70 * sign)), (spin_len, (0, 0, 70 * sign))]
    c.clip(rig, "Spin", spin_len, spin, loop=False, ease=False)
    # Celebrating: jumps with both arms up. Sad: head down, shoulders slumped.
    cel = {"@root": [(0, (0, 0, 0)), (0.35, (0, 0.12, 0)), (0.7, (0, 0, 0)), (1.05, (0, 0.12, 0))]}
    for side, sign in (("L", 1), ("R", -1)):
        cel["UpperArm" + side] = [(0, (0, 0, 150 * sign)), (0.35, (0, 0, 165 * sign))]
        cel["LowerArm" + side] = [(0, (0, 0, 10 * sign))]
    c.clip(rig, "Celebrate", L["Celebrate"][0], cel)
    sad = {"Head": [(0, (25, 0, 0)), (1.2, (28, 4, 0))],
           "Chest": [(0, (12, 0, 0))], "Neck": [(0, (10, 0, 0))],
           "@root": [(0, (0, -0.02, 0))]}
    for side, sign in (("L", 1), ("R", -1)):
        sad["Shoulder" + side] = [(0, (0, 0, -8 * sign))]
        sad["UpperArm" + side] = [(0, (-5, 0, 0))]
    c.clip(rig, "Sad", L["Sad"][0], sad)


def townsperson_clips(rig, extra=()):
    c.clip(rig, "Idle", 2.4, idle_keys(2.4))
    c.clip(rig, "Talk", 2.0, talk_keys(2.0))
    if "Sit" in extra:
        c.clip(rig, "Sit", 2.0, sit_keys(hands_forward=False))
    if "Wave" in extra:
        wave = idle_keys(1.6)
        wave["UpperArmR"] = [(0, (0, 0, -150))]
        wave["LowerArmR"] = [(0, (0, 0, -25)), (0.4, (0, 0, 25)), (0.8, (0, 0, -25)),
                             (1.2, (0, 0, 25))]
        c.clip(rig, "Wave", 1.6, wave)
    if "Reach" in extra:  # the neighbour reaching for her letterbox (an IK target does the rest)
        reach = idle_keys(2.0)
        reach["UpperArmR"] = [(0, (-70, 0, -10)), (1.0, (-80, 0, -10))]
        c.clip(rig, "Reach", 2.0, reach)


LOOKS = {
    "Elimia": dict(skin="#F6D5C0", hair="#4A2A1E", top="#F26FA0", bottom="#3F4D8C",
                   shoes="#FFFFFF", style="ponytail", skirt=True),
    "Sister": dict(skin="#F3CDB5", hair="#6B3A22", top="#FFD35C", bottom="#4FB3A9",
                   shoes="#E2557A", style="pigtails", trousers=True),
    "Baker": dict(skin="#E8B996", hair="#2F2A28", top="#F4F1EA", bottom="#5B4A3C",
                  shoes="#3A2E28", apron="#FFFFFF", hat="chef", trousers=True,
                  long_sleeves=True),
    "Shopkeeper": dict(skin="#C98E6B", hair="#1E1A18", top="#7FB3E6", bottom="#3A3F4A",
                       shoes="#2A2A2A", apron="#3C9A5F", style="bun", trousers=True),
    "Neighbour": dict(skin="#F0D2C0", hair="#C8C6CC", top="#A36BB5", bottom="#6A6A78",
                      shoes="#7A4E3A", style="bun", glasses=True, long_sleeves=True, skirt=True),
}


def Elimia():
    rig = figure("Elimia", LOOKS["Elimia"])
    heroine_clips(rig)
    c.export("characters/Elimia.glb", animations=True)


def Sister():
    rig = figure("Sister", LOOKS["Sister"], h=1.42)
    townsperson_clips(rig, extra=("Sit", "Wave"))
    c.export("characters/Sister.glb", animations=True)


def Baker():
    rig = figure("Baker", LOOKS["Baker"], h=1.75)
    townsperson_clips(rig)
    c.export("characters/Baker.glb", animations=True)


def Shopkeeper():
    rig = figure("Shopkeeper", LOOKS["Shopkeeper"], h=1.7)
    townsperson_clips(rig)
    c.export("characters/Shopkeeper.glb", animations=True)


def Neighbour():
    rig = figure("Neighbour", LOOKS["Neighbour"], h=1.6)
    townsperson_clips(rig, extra=("Reach",))
    c.export("characters/Neighbour.glb", animations=True)


def Kitten():
    """A small ginger kitten: body, head with ears, tail and four legs on seven joints."""
    fur = c.material("Fur", "#E8A25A", 0.9)
    belly = c.material("Belly", "#FFF0DC", 0.9)
    eye = c.material("Eye", "#2E7D32", 0.3)
    nose = c.material("Nose", "#E58A9A", 0.5)
    j = [("Body", None, (0, 0.1, 0.16), (0, -0.1, 0.16)),
         ("Head", "Body", (0, -0.12, 0.2), (0, -0.2, 0.26)),
         ("Tail", "Body", (0, 0.12, 0.18), (0, 0.3, 0.3))]
    for n, x, y in (("LegFL", 0.05, -0.08), ("LegFR", -0.05, -0.08), ("LegBL", 0.05, 0.08),
                    ("LegBR", -0.05, 0.08)):
        j.append((n, "Body", (x, y, 0.13), (x, y, 0.0)))
    rig = c.armature("Kitten", j)
    parts = [(c.sphere("Torso", 0.08, (0, 0, 0.16), fur, scale=(0.8, 1.5, 0.8)), "Body"),
             (c.sphere("BellyPatch", 0.06, (0, -0.03, 0.12), belly, scale=(0.8, 1.4, 0.6)), "Body"),
             (c.sphere("Skull", 0.07, (0, -0.15, 0.24), fur), "Head"),
             (c.cone("EarL", 0.025, 0.05, (0.035, -0.15, 0.31), fur), "Head"),
             (c.cone("EarR", 0.025, 0.05, (-0.035, -0.15, 0.31), fur), "Head"),
             (c.sphere("EyeL", 0.013, (0.027, -0.21, 0.25), eye), "Head"),
             (c.sphere("EyeR", 0.013, (-0.027, -0.21, 0.25), eye), "Head"),
             (c.sphere("Snout", 0.012, (0, -0.22, 0.225), nose), "Head"),
             (c.cylinder("TailMesh", 0.015, 0.24, (0, 0.21, 0.24), fur, rot=(-55, 0, 0),
                         segments=6), "Tail")]
    for n, x, y in (("LegFL", 0.05, -0.08), ("LegFR", -0.05, -0.08), ("LegBL", 0.05, 0.08),
                    ("LegBR", -0.05, 0.08)):
        parts.append((c.cylinder(n + "Mesh", 0.02, 0.13, (x, y, 0.065), fur, segments=6), n))
    c.bind(rig, parts)
    c.clip(rig, "Idle", 2.0, {"Tail": [(0, (0, 0, -20)), (1.0, (0, 0, 20))],
                              "Head": [(0, (0, 0, 0)), (1.0, (5, 10, 0))]})
    walk = {"Tail": [(0, (10, 0, 0)), (0.3, (15, 0, 0))]}
    for n, sign in (("LegFL", 1), ("LegBR", 1), ("LegFR", -1), ("LegBL", -1)):
        walk[n] = [(0, (25 * sign, 0, 0)), (0.3, (-25 * sign, 0, 0))]
    c.clip(rig, "Walk", 0.6, walk)
    c.clip(rig, "Meow", 1.0, {"Head": [(0, (0, 0, 0)), (0.3, (-20, 0, 0)), (0.7, (-20, 0, 0))]})
    c.export("characters/Kitten.glb", animations=True)


c.run([Elimia, Sister, Baker, Shopkeeper, Neighbour, Kitten])
