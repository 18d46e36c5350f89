"""Props (assets/models/props/NAME.glb) and the street's furniture (assets/models/street/).

Moving parts are nodes of their own with the pivot where they turn or slide: the doors' leaf
pivots on its hinge (the game swings it by code); the garden gate's Leaf and the barrier's Arm
have Open and Close clips; the cabinet's TopDrawer and BottomDrawer slide out in their
Open clips (OpenTop, OpenBottom); the pram's Handle is where the hands go; the star spins in its
Spin clip and the flag's cloth waves in its Wave clip. Run by ./scripts/make_art.
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import common as c  # noqa: E402


def M(name, color, **kw):
    return c.material(name, color, **kw)


# ---------------------------------------------------------------------------------------------
# Doors, gate, barrier, cabinet


def door(name, leaf_color, glass=True):
    """A door leaf 1.4 x 2.2 hung on its hinge: the node's origin is the hinge edge (x 0), the
    leaf runs to +x (the model's left) so a turn about the vertical swings it open."""
    leaf = M("Leaf", leaf_color)
    handle = M("Handle", "#D8C27A", metallic=0.8, roughness=0.3)
    parts = [c.box("Panel", (1.4, 0.1, 2.2), (0.7, 0, 1.1), leaf, bevel=0.02),
             c.box("Knob", (0.08, 0.16, 0.08), (1.25, -0.08, 1.05), handle),
             c.box("Kick", (1.3, 0.12, 0.2), (0.7, 0, 0.12), M("Kick", "#5A3A2A"))]
    if glass:
        parts.append(c.box("Pane", (0.8, 0.12, 0.7), (0.7, 0, 1.65),
                           M("Pane", "#BFE3F2", roughness=0.1)))
    root = c.empty(name)
    c.group("Hinge", parts, at=(0, 0, 0), parent=root)
    c.export("props/%s.glb" % name)


def FrontDoor():
    door("FrontDoor", "#8C4A5E")


def BakeryDoor():
    door("BakeryDoor", "#7A4B2A")


def GardenGate():
    """The white garden gate across the hedge's 3.6 m gap: two posts and the Leaf, hinged at
    its west post, opening inwards with Open (0.8 s) and shutting with Close."""
    white = M("Paint", "#FFFFFF")
    post = M("Post", "#E6E6EA")
    root = c.empty("GardenGate")
    c.group("Posts", [c.box("PostW", (0.16, 0.16, 1.3), (-1.85, 0, 0.65), post),
                      c.box("PostE", (0.16, 0.16, 1.3), (1.85, 0, 0.65), post),
                      c.sphere("CapW", 0.1, (-1.85, 0, 1.34), post),
                      c.sphere("CapE", 0.1, (1.85, 0, 1.34), post)], parent=root)
    pickets = []
    for i in range(9):
        x = -1.6 + i * 0.4
        pickets.append(c.box("Picket%d" % i, (0.1, 0.05, 1.0), (x, 0, 0.55), white))
        pickets.append(c.cone("Point%d" % i, 0.07, 0.12, (x, 0, 1.1), white, segments=4,
                              rot=(0, 0, 45)))
    pickets += [c.box("RailTop", (3.5, 0.06, 0.1), (0, 0.03, 0.85), white),
                c.box("RailLow", (3.5, 0.06, 0.1), (0, 0.03, 0.3), white),
                c.box("Brace", (3.6, 0.05, 0.08), (0, 0.04, 0.57), white, rot=(0, -8, 0))]
    leaf = c.group("Leaf", pickets, at=(-1.75, 0, 0), parent=root)
    c.object_clip(leaf, "Open", 0.8, {"rotation": [(0, (0, 0, 0)), (0.8, (0, 0, -95))]})
    c.object_clip(leaf, "Close", 0.8, {"rotation": [(0, (0, 0, -95)), (0.8, (0, 0, 0))]})
    c.export("props/GardenGate.glb", animations=True)


def Barrier():
    """The garage's road barrier: the post with its motor box, and the Arm (6.4 m, red and
    white) pivoting at the post, lifted by Open (1.2 s) and lowered by Close."""
    dark = M("Post", "#3A3A40")
    red = M("ArmRed", "#E8453C")
    white = M("ArmWhite", "#FFFFFF")
    root = c.empty("Barrier")
    c.group("PostBox", [c.box("Post", (0.4, 0.4, 1.2), (-3.6, 0, 0.6), dark),
                        c.box("Motor", (0.6, 0.5, 0.5), (-3.6, 0, 1.0),
                              M("Motor", "#FFD45A"), bevel=0.05)], parent=root)
    stripes = []
    for i in range(8):
        stripes.append(c.box("Stripe%d" % i, (0.8, 0.15, 0.15), (-2.9 + i * 0.8, 0, 1.1),
                             red if i % 2 == 0 else white))
    stripes.append(c.box("Tip", (0.1, 0.2, 0.2), (3.3, 0, 1.1), M("Reflector", "#FF9A3C",
                                                                  emission="#FF6A00")))
    arm = c.group("Arm", stripes, at=(-3.4, 0, 1.1), parent=root)
    c.object_clip(arm, "Open", 1.2, {"rotation": [(0, (0, 0, 0)), (1.2, (0, -80, 0))]})
    c.object_clip(arm, "Close", 1.2, {"rotation": [(0, (0, -80, 0)), (1.2, (0, 0, 0))]})
    c.export("props/Barrier.glb", animations=True)


def Cabinet():
    """Level 6's cabinet (3 x 2 x 0.8) with its two drawers, which slide out 0.45 m forward in
    OpenTop and OpenBottom and back in CloseTop and CloseBottom."""
    wood = M("Wood", "#8C5A3C")
    front = M("DrawerFront", "#C8A27A")
    brass = M("Brass", "#D8C27A", metallic=0.8, roughness=0.3)
    root = c.empty("Cabinet")
    c.group("Body", [c.box("Carcass", (3, 0.8, 2), (0, 0, 1), wood, bevel=0.03),
                     c.box("Top", (3.1, 0.9, 0.06), (0, 0, 2.03), front),
                     c.box("Vase", (0.3, 0.3, 0.4), (1.0, 0, 2.26), M("Vase", "#6C8EF2"))],
            parent=root)
    for name, z in (("TopDrawer", 1.3), ("BottomDrawer", 0.55)):
        d = c.group(name, [c.box(name + "Front", (2.6, 0.1, 0.7), (0, -0.45, z), front,
                                 bevel=0.02),
                           c.box(name + "Box", (2.5, 0.7, 0.6), (0, -0.05, z), wood),
                           c.box(name + "Pull", (0.5, 0.06, 0.06), (0, -0.52, z), brass)],
                    at=(0, -0.45, z), parent=root)
        short = "Top" if name == "TopDrawer" else "Bottom"
        c.object_clip(d, "Open" + short, 0.6, {"location": [(0, (0, -0.45, z)),
                                                            (0.6, (0, -0.9, z))]})
        c.object_clip(d, "Close" + short, 0.6, {"location": [(0, (0, -0.9, z)),
                                                             (0.6, (0, -0.45, z))]})
    c.export("props/Cabinet.glb", animations=True)


def Cushion():
    c.group("Cushion", [c.box("Pillow", (0.5, 0.5, 0.16), (0, 0, 0.08), M("Cover", "#FFD1E6"),
                              bevel=0.07),
                        c.box("Button", (0.06, 0.06, 0.18), (0, 0, 0.09), M("Button", "#F28DB2"))])
    c.export("props/Cushion.glb")


# ---------------------------------------------------------------------------------------------
# Things she carries, pushes or picks


def Pram():
    """The pram of level 10: a hooded basket on four wheels and a handle bar (the node Handle,
    at the bar's middle, where both hands go)."""
    body = M("Body", "#6C8EF2")
    hood = M("Hood", "#3F5FB8")
    metal = M("Frame", "#D8DCE4", metallic=0.7, roughness=0.3)
    tyre = M("Tyre", "#26262B")
    root = c.empty("Pram")
    parts = [c.box("Basket", (0.55, 0.9, 0.4), (0, 0, 0.6), body, bevel=0.08),
             c.sphere("HoodShell", 0.3, (0, 0.3, 0.8), hood, scale=(0.95, 0.8, 0.8)),
             c.box("Chassis", (0.5, 0.8, 0.04), (0, 0, 0.3), metal),
             c.box("BarL", (0.03, 0.03, 0.75), (0.25, 0.6, 0.7), metal, rot=(-30, 0, 0)),
             c.box("BarR", (0.03, 0.03, 0.75), (-0.25, 0.6, 0.7), metal, rot=(-30, 0, 0))]
    for i, (x, y) in enumerate(((0.27, -0.35), (-0.27, -0.35), (0.27, 0.35), (-0.27, 0.35))):
        parts.append(c.cylinder("Wheel%d" % i, 0.14, 0.05, (x, y, 0.14), tyre, rot=(0, 90, 0),
                                segments=12))
    c.group("Body", parts, parent=root)
    c.group("Handle", [c.cylinder("Grip", 0.025, 0.55, (0, 0.78, 1.02), M("Grip", "#2E2E36"),
                                  rot=(0, 90, 0), segments=8)], at=(0, 0.78, 1.02), parent=root)
    c.export("props/Pram.glb")


def ShoppingCart():
    metal = M("Wire", "#C9CCD6", metallic=0.7, roughness=0.3)
    red = M("Handle", "#E8453C")
    tyre = M("Castor", "#26262B")
    parts = [c.box("Floor", (0.55, 0.85, 0.03), (0, 0, 0.45), metal)]
    for i in range(5):
        parts += [c.box("SideL%d" % i, (0.02, 0.85, 0.02), (0.27, 0, 0.5 + i * 0.1), metal),
                  c.box("SideR%d" % i, (0.02, 0.85, 0.02), (-0.27, 0, 0.5 + i * 0.1), metal),
                  c.box("Front%d" % i, (0.55, 0.02, 0.02), (0, -0.42, 0.5 + i * 0.1), metal),
                  c.box("Back%d" % i, (0.55, 0.02, 0.02), (0, 0.42, 0.5 + i * 0.1), metal)]
    parts.append(c.cylinder("Handle", 0.025, 0.6, (0, 0.55, 1.0), red, rot=(0, 90, 0)))
    for i, (x, y) in enumerate(((0.24, -0.38), (-0.24, -0.38), (0.24, 0.38), (-0.24, 0.38))):
        parts += [c.box("Leg%d" % i, (0.02, 0.02, 0.4), (x, y, 0.25), metal),
                  c.cylinder("Castor%d" % i, 0.05, 0.03, (x, y, 0.05), tyre, rot=(0, 90, 0))]
    c.group("ShoppingCart", parts)
    c.export("props/ShoppingCart.glb")


def item(name, parts):
    c.group(name, parts)
    c.export("items/%s.glb" % name)


def Bread():
    item("Bread", [c.sphere("Loaf", 0.12, (0, 0, 0.08), M("Crust", "#C68642"), scale=(1, 2, 0.8)),
                   c.box("Cut", (0.2, 0.03, 0.02), (0, -0.05, 0.165), M("Crumb", "#F3D9A6"))])


def Milk():
    white = M("Carton", "#FFFFFF")
    blue = M("Label", "#6C8EF2")
    item("Milk", [c.box("Carton", (0.12, 0.12, 0.26), (0, 0, 0.13), white),
                  c.prism("Gable", [(-0.06, 0), (0.06, 0), (0, 0.05)], 0.12, (0, 0, 0.26), white),
                  c.box("Label", (0.125, 0.125, 0.09), (0, 0, 0.11), blue)])


def Cereal():
    item("Cereal", [c.box("Box", (0.22, 0.07, 0.3), (0, 0, 0.15), M("Box", "#FFD45A")),
                    c.sphere("Bowl", 0.06, (0, -0.04, 0.16), M("Bowl", "#E8453C"),
                             scale=(1.2, 0.3, 0.6))])


def Apples():
    red = M("Apple", "#D9343A")
    stem = M("Stem", "#6B4A2F")
    parts = [c.box("Bag", (0.26, 0.18, 0.05), (0, 0, 0.025), M("Net", "#E6E6EA"))]
    for i, (x, y, z) in enumerate(((-0.06, 0, 0.09), (0.06, 0, 0.09), (0, 0.05, 0.17))):
        parts += [c.sphere("Apple%d" % i, 0.065, (x, y, z), red, segments=8, rings=6),
                  c.box("Stem%d" % i, (0.01, 0.01, 0.04), (x, y, z + 0.07), stem)]
    item("Apples", parts)


def Eggs():
    shell = M("Shell", "#FFF4E0")
    parts = [c.box("Tray", (0.3, 0.12, 0.05), (0, 0, 0.025), M("Tray", "#B8A88A"))]
    for i in range(6):
        parts.append(c.sphere("Egg%d" % i, 0.03, (-0.1 + (i % 3) * 0.1, -0.03 + (i // 3) * 0.06,
                                                   0.07), shell, scale=(1, 1, 1.3), segments=8,
                              rings=5))
    item("Eggs", parts)


def Flowers():
    """The bouquet she carries (level 11), wrapped in paper."""
    paper = M("Wrap", "#FFF0F5")
    stem = M("Stem", "#4E9A3E")
    parts = [c.cone("Wrap", 0.12, 0.35, (0, 0, 0.17), paper, rot=(180, 0, 0), segments=8)]
    for i, col in enumerate(("#D94F70", "#FFD45A", "#F28DB2", "#FFFFFF", "#E8453C")):
        a = i * 2 * math.pi / 5
        x, y = math.cos(a) * 0.06, math.sin(a) * 0.06
        parts += [c.cylinder("Stem%d" % i, 0.008, 0.2, (x, y, 0.35), stem, segments=4),
                  c.sphere("Bloom%d" % i, 0.045, (x, y, 0.47), M("Bloom%d" % i, col), segments=8,
                           rings=5)]
    item("Flowers", parts)


def Scarf():
    wool = M("Wool", "#6C8EF2")
    stripe = M("Stripe", "#FFFFFF")
    parts = []
    for i in range(6):
        parts.append(c.box("Fold%d" % i, (0.3, 0.05, 0.04), (0, 0, 0.02 + i * 0.04),
                           wool if i % 2 == 0 else stripe, bevel=0.01))
    parts.append(c.box("Tail", (0.08, 0.02, 0.3), (0.12, -0.03, 0.1), wool))
    item("Scarf", parts)


def Card():
    item("Card", [c.box("Envelope", (0.22, 0.02, 0.15), (0, 0, 0.075), M("Envelope", "#FFD1E6")),
                  c.prism("Flap", [(-0.011, 0.0), (0.011, 0.0), (0.0, 0.06)], 0.22,
                          (0, 0, 0.15), M("Envelope", "#FFD1E6")),
                  c.box("Heart", (0.05, 0.025, 0.05), (0, -0.005, 0.08), M("Heart", "#E8453C"),
                        rot=(0, 45, 0))])


def Bag():
    """The shopping bag that hangs on her hand (WaeringBagPos)."""
    paper = M("Paper", "#D9B48C")
    item("Bag", [c.box("Sack", (0.3, 0.16, 0.34), (0, 0, -0.3), paper),
                 c.box("HandleL", (0.02, 0.02, 0.14), (0.08, 0, -0.08), paper),
                 c.box("HandleR", (0.02, 0.02, 0.14), (-0.08, 0, -0.08), paper),
                 c.box("Baguette", (0.06, 0.06, 0.3), (0.05, 0.02, -0.05),
                       M("Crust", "#C68642"), rot=(0, 15, 0))])


def WateringCan():
    green = M("Can", "#2E9E6A")
    parts = [c.cylinder("Tank", 0.13, 0.26, (0, 0, 0.13), green, segments=12),
             c.cylinder("Spout", 0.02, 0.34, (0, -0.22, 0.22), green, rot=(-55, 0, 0), segments=6),
             c.cylinder("Rose", 0.045, 0.04, (0, -0.36, 0.32), M("Rose", "#D8DCE4"),
                        rot=(-55, 0, 0), segments=8),
             c.box("Handle", (0.03, 0.26, 0.03), (0, 0.02, 0.34), green)]
    item("WateringCan", parts)


def Rose():
    item("Rose", [c.cylinder("Stem", 0.01, 0.4, (0, 0, 0.2), M("Stem", "#4E9A3E"), segments=4),
                  c.sphere("Bloom", 0.06, (0, 0, 0.43), M("Petals", "#D94F70"), segments=8,
                           rings=6),
                  c.box("Leaf", (0.08, 0.01, 0.04), (0.04, 0, 0.2), M("Leaf", "#3E8A3A"))])


def Tulip():
    item("Tulip", [c.cylinder("Stem", 0.01, 0.35, (0, 0, 0.175), M("Stem", "#4E9A3E"), segments=4),
                   c.cone("Bloom", 0.05, 0.1, (0, 0, 0.4), M("Petals", "#FFD45A"), rot=(180, 0, 0),
                          segments=6),
                   c.box("Leaf", (0.02, 0.06, 0.2), (0.02, 0, 0.1), M("Leaf", "#3E8A3A"),
                         rot=(15, 0, 0))])


def Phone():
    """The phone that films the video level."""
    item("Phone", [c.box("Case", (0.08, 0.012, 0.16), (0, 0, 0.08), M("Case", "#F28DB2"),
                         bevel=0.005),
                   c.box("Screen", (0.07, 0.004, 0.14), (0, -0.007, 0.08),
                         M("Screen", "#BFE8FF", emission="#6FD0FF")),
                   c.cylinder("Lens", 0.008, 0.006, (0.02, 0.008, 0.14), M("Lens", "#1E1E24"),
                              rot=(90, 0, 0), segments=8)])


def Star():
    """Level 13's star: a chunky five-pointed star standing up, spun by its Spin clip (2 s a
    turn) about the vertical."""
    gold = M("Gold", "#FFD45A", metallic=0.5, roughness=0.3, emission="#FFB000")
    pts = []
    for i in range(10):
        a = math.pi / 2 + i * math.pi / 5
        r = 0.35 if i % 2 == 0 else 0.15
        pts.append((math.cos(a) * r, math.sin(a) * r))
    root = c.empty("Star")
    s = c.group("Spinner", [c.prism("Body", pts, 0.12, (0, 0, 0), gold, rot=(0, 0, 90))],
                at=(0, 0, 0), parent=root)
    c.object_clip(s, "Spin", 2.0, {"rotation": [(i * 0.5, (0, 0, 90 * i)) for i in range(5)]})
    c.export("items/Star.glb", animations=True)


def Flag():
    """Level 7's flag on its 3.5 m pole; the Cloth waves in the Wave clip (1 s, looping)."""
    pole = M("Pole", "#FFFFFF")
    cloth = M("Cloth", "#F26FA0")
    root = c.empty("Flag")
    c.group("Pole", [c.cylinder("Shaft", 0.075, 3.5, (0, 0, 1.75), pole, segments=8),
                     c.sphere("Finial", 0.1, (0, 0, 3.55), M("Finial", "#FFD45A"))], parent=root)
    cl = c.group("Cloth", [c.box("Cloth", (1.2, 0.03, 0.7), (0.65, 0, 3.05), cloth),
                           c.box("Band", (1.2, 0.035, 0.15), (0.65, 0, 3.05),
                                 M("Band", "#FFFFFF"))], at=(0.05, 0, 3.05), parent=root)
    c.object_clip(cl, "Wave", 1.0, {"rotation": [(0, (0, 0, 0)), (0.25, (0, 4, 18)),
                                                 (0.5, (0, 0, 0)), (0.75, (0, -4, -18)),
                                                 (1.0, (0, 0, 0))]})
    c.export("props/Flag.glb", animations=True)


# ---------------------------------------------------------------------------------------------
# Street furniture


def street(name, parts):
    c.group(name, parts)
    c.export("street/%s.glb" % name)


def Lamp():
    """A street lamp. Its bulb (material Glow) is a plain colour by day; the level's light turns
    its emission on at dusk. Below it lies its pool of light on the ground: three flat discs of
    the see-through material LightPool, stacked so that the light fades towards the rim. The
    pool is clear in the file (alpha 0) and drawn only when the level's light lights the lamps."""
    dark = M("Iron", "#2E3440")
    glow = M("Glow", "#FFF2C8", emission="#000000")  # its own material: lit at dusk
    pool = M("LightPool", "#FFD9A0", roughness=1.0, alpha=0.0)
    street("Lamp", [c.cylinder("Base", 0.18, 0.4, (0, 0, 0.2), dark, segments=8),
                    c.cylinder("Pole", 0.07, 4.2, (0, 0, 2.3), dark, segments=8),
                    c.box("Arm", (0.06, 0.9, 0.06), (0, -0.4, 4.35), dark),
                    c.cone("Hood", 0.28, 0.25, (0, -0.8, 4.3), dark, segments=8),
                    c.sphere("Bulb", 0.14, (0, -0.8, 4.12), glow)] +
           [c.cylinder("Pool%d" % i, r, 0.004, (0, -0.9, 0.02 + 0.004 * i), pool, segments=16)
            for i, r in enumerate((2.8, 2.0, 1.2))])


def Tree():
    """A street or park tree over the town's trunk (0.5 x 3) and crown (3.5 across at 4 m)."""
    bark = M("Bark", "#6B4A2F")
    leaves = [M("Leaves%d" % i, col, roughness=0.9) for i, col in enumerate(
        ("#3E8A3A", "#4FA043", "#357A32"))]
    parts = [c.cylinder("Trunk", 0.25, 3.0, (0, 0, 1.5), bark, segments=8, radius2=0.18)]
    for i, (x, y, z, r) in enumerate(((0, 0, 4.0, 1.5), (0.8, 0.3, 3.6, 1.0), (-0.7, -0.4, 3.7, 1.1),
                                      (0.2, -0.6, 4.6, 1.0), (-0.3, 0.7, 4.5, 0.9))):
        parts.append(c.sphere("Crown%d" % i, r, (x, y, z), leaves[i % 3], segments=8, rings=6))
    street("Tree", parts)


def Bench():
    wood = M("Slats", "#A0703E")
    iron = M("Iron", "#2E3440")
    parts = []
    for i in range(3):
        parts.append(c.box("Seat%d" % i, (1.8, 0.12, 0.04), (0, -0.15 + i * 0.14, 0.45), wood))
    for i in range(2):
        parts.append(c.box("Back%d" % i, (1.8, 0.04, 0.12), (0, 0.2, 0.62 + i * 0.16), wood,
                           rot=(-10, 0, 0)))
    for x in (-0.8, 0.8):
        parts += [c.box("Leg%d" % x, (0.06, 0.45, 0.45), (x, 0, 0.22), iron),
                  c.box("Rest%d" % x, (0.06, 0.06, 0.5), (x, 0.2, 0.7), iron)]
    street("Bench", parts)


def Cone():
    orange = M("Orange", "#FF7A1A")
    white = M("Reflective", "#FFFFFF")
    street("Cone", [c.box("Foot", (0.4, 0.4, 0.05), (0, 0, 0.025), orange),
                    c.cone("Body", 0.17, 0.7, (0, 0, 0.4), orange, segments=10),
                    c.cylinder("Band", 0.105, 0.1, (0, 0, 0.45), white, segments=10,
                               radius2=0.085)])


def RoadworksBarrier():
    red = M("Red", "#E8453C")
    white = M("White", "#FFFFFF")
    feet = M("Feet", "#2E2E36")
    parts = [c.box("FootL", (0.15, 0.6, 0.1), (-0.9, 0, 0.05), feet),
             c.box("FootR", (0.15, 0.6, 0.1), (0.9, 0, 0.05), feet),
             c.box("LegL", (0.06, 0.06, 1.0), (-0.9, 0, 0.55), white),
             c.box("LegR", (0.06, 0.06, 1.0), (0.9, 0, 0.55), white)]
    for i in range(6):
        parts.append(c.box("Board%d" % i, (0.34, 0.04, 0.25), (-0.85 + i * 0.34, 0, 0.9),
                           red if i % 2 == 0 else white))
    parts.append(c.sphere("Lamp", 0.07, (0.9, 0, 1.12), M("Lamp", "#FFB000", emission="#FF9000")))
    street("RoadworksBarrier", parts)


def RoadSign():
    pole = M("Pole", "#9AA0AA", metallic=0.5)
    blue = M("SignBlue", "#2A6FB5")
    white = M("White", "#FFFFFF")
    street("RoadSign", [c.cylinder("Pole", 0.04, 2.4, (0, 0, 1.2), pole, segments=6),
                        c.cylinder("Disc", 0.35, 0.04, (0, -0.05, 2.3), blue, rot=(90, 0, 0),
                                   segments=16),
                        c.box("Arrow", (0.4, 0.05, 0.08), (0, -0.08, 2.3), white),
                        c.cone("ArrowHead", 0.14, 0.16, (0.22, -0.08, 2.3), white,
                               rot=(0, 90, 0), segments=3)])


def Fence():
    """A 2 m run of white picket fence."""
    white = M("White", "#FFFFFF")
    parts = [c.box("RailTop", (2, 0.04, 0.06), (0, 0, 0.7), white),
             c.box("RailLow", (2, 0.04, 0.06), (0, 0, 0.3), white)]
    for i in range(6):
        parts.append(c.box("Picket%d" % i, (0.08, 0.03, 0.9), (-0.85 + i * 0.34, -0.03, 0.45),
                           white))
    street("Fence", parts)


def Kerb():
    """A 2 m kerb stone, 0.3 wide and 0.15 high, for the pavements' edges."""
    street("Kerb", [c.box("Stone", (2, 0.3, 0.15), (0, 0, 0.075), M("Kerb", "#BDB6AA"),
                          bevel=0.02)])


def Crossing():
    """Zebra stripes for a 10 m wide road: six white bands across."""
    paint = M("Paint", "#FFFFFF", roughness=0.5)
    street("Crossing", [c.box("Band%d" % i, (0.5, 3, 0.01), (-3.75 + i * 1.5, 0, 0.005), paint)
                        for i in range(6)])


def BusStop():
    glass = M("Glass", "#BFE3F2", roughness=0.1, alpha=0.5)
    frame = M("Frame", "#2E3440")
    street("BusStop", [c.box("Roof", (2.6, 1.3, 0.08), (0, 0, 2.4), frame),
                       c.box("Back", (2.5, 0.05, 1.9), (0, 0.6, 1.3), glass),
                       c.box("PostL", (0.06, 0.06, 2.4), (-1.25, 0.6, 1.2), frame),
                       c.box("PostR", (0.06, 0.06, 2.4), (1.25, 0.6, 1.2), frame),
                       c.box("Seat", (1.8, 0.35, 0.05), (0, 0.4, 0.5), M("Seat", "#FFD45A"))])


c.run([FrontDoor, BakeryDoor, GardenGate, Barrier, Cabinet, Cushion, Pram, ShoppingCart, Bread,
       Milk, Cereal, Apples, Eggs, Flowers, Scarf, Card, Bag, WateringCan, Rose, Tulip, Phone, Star,
       Flag, Lamp, Tree, Bench, Cone, RoadworksBarrier, RoadSign, Fence, Kerb, Crossing, BusStop])
