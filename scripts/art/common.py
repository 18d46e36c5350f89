"""Shared helpers of the art scripts, run inside Blender (3.4) in background mode.

Models are built from simple solids (boxes, cylinders, cones, spheres), so that they stay
low-poly and readable at phone size. A plain colour goes into the vertices under one shared
material ("Colours"); only glass (see-through) and lamps (glowing) keep materials of their own,
so a model draws in a few calls and a skinned one poses its parts once. Axes while modelling are
Blender's: up is +Z, a model faces -Y with its left at +X; the glTF exporter turns that into
glTF's +Y up and +Z front. One unit is one metre.

The characters' rig builder makes an armature from a list of joints; each solid of the body is
bound wholly to one bone (rigid skinning), which is all a stylised low-poly figure needs, and
clips are keyframes of the bones' rotations, one action per clip, exported as one glTF
animation each.
"""
import math
import os
import sys

import bmesh
import bpy
from mathutils import Euler, Matrix, Vector

OUT = os.environ.get("ELIMIA_ART_OUT") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "models")
FPS = 30


# ---------------------------------------------------------------------------------------------
# Scene


def reset():
    _materials.clear()
    bpy.ops.wm.read_factory_settings(use_empty=True)
    scene = bpy.context.scene
    scene.render.fps = FPS
    scene.frame_start = 0
    scene.frame_end = 0
    for a in list(bpy.data.actions):
        bpy.data.actions.remove(a)


_materials = {}


def material(name, color, roughness=0.7, metallic=0.0, alpha=1.0, emission=None):
    """A flat-coloured material; colours are sRGB hex strings ("#RRGGBB")."""
    key = (name, color, roughness, metallic, alpha, emission)
    m = bpy.data.materials.get(name)
    if m is not None and _materials.get(name) == key:
        return m
    m = bpy.data.materials.new(name)
    _materials[name] = key
    m.use_nodes = True
    bsdf = m.node_tree.nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = srgb(color) + (1.0,)
    bsdf.inputs["Roughness"].default_value = roughness
    bsdf.inputs["Metallic"].default_value = metallic
    if alpha < 1:
        bsdf.inputs["Alpha"].default_value = alpha
        m.blend_method = "BLEND"
    if emission:
        bsdf.inputs["Emission"].default_value = srgb(emission) + (1.0,)
        bsdf.inputs["Emission Strength"].default_value = 1.0
    return m


def srgb(hexcolor):
    h = hexcolor.lstrip("#")
    c = [int(h[i:i + 2], 16) / 255 for i in (0, 2, 4)]
    # The material's colour is linear; the exporter writes it as is.
    return tuple(((x + 0.055) / 1.055) ** 2.4 if x > 0.04045 else x / 12.92 for x in c)


# ---------------------------------------------------------------------------------------------
# Solids. Each returns a new mesh object; `at` is its location, `rot` Euler degrees (XYZ).


def shared_material():
    """The one material of every plain-coloured solid: white, the colour in the vertices."""
    m = bpy.data.materials.get("Colours")
    if m is None:
        m = bpy.data.materials.new("Colours")
        m.use_nodes = True
        bsdf = m.node_tree.nodes["Principled BSDF"]
        bsdf.inputs["Roughness"].default_value = 0.7
        # The exporter takes the vertex colours to the mesh only when the material uses them.
        attr = m.node_tree.nodes.new("ShaderNodeVertexColor")
        attr.layer_name = "Col"
        m.node_tree.links.new(attr.outputs["Color"], bsdf.inputs["Base Color"])
    return m


def _plain(mat):
    """A material with nothing but a colour: drawn through the shared one with vertex colours,
    so that a model is one draw for all its plain parts (and a skinned one poses them once)."""
    key = _materials.get(mat.name)
    return key is not None and key[4] >= 1.0 and key[5] is None


def _object(name, bm, mat, at, rot, parent):
    me = bpy.data.meshes.new(name)
    bm.to_mesh(me)
    bm.free()
    colour = (1.0, 1.0, 1.0, 1.0)
    if mat is not None and _plain(mat):
        colour = srgb(_materials[mat.name][1]) + (1.0,)
        mat = shared_material()
    col = me.color_attributes.new(name="Col", type="FLOAT_COLOR", domain="CORNER")
    for d in col.data:
        d.color = colour
    if mat is not None:
        me.materials.append(mat)
    ob = bpy.data.objects.new(name, me)
    bpy.context.scene.collection.objects.link(ob)
    ob.location = at
    ob.rotation_euler = Euler([math.radians(a) for a in rot], "XYZ")
    if parent is not None:
        ob.parent = parent
    for p in me.polygons:
        p.use_smooth = False
    return ob


def box(name, size, at=(0, 0, 0), mat=None, rot=(0, 0, 0), parent=None, bevel=0.0):
    bm = bmesh.new()
    bmesh.ops.create_cube(bm, size=1.0)
    bmesh.ops.scale(bm, vec=Vector(size), verts=bm.verts)
    if bevel > 0:
        bmesh.ops.bevel(bm, geom=bm.edges[:] + bm.verts[:], offset=bevel, segments=1,
                        affect="EDGES")
    return _object(name, bm, mat, at, rot, parent)


def cylinder(name, radius, depth, at=(0, 0, 0), mat=None, rot=(0, 0, 0), parent=None,
             segments=12, radius2=None):
    """Axis along Z before `rot`."""
    bm = bmesh.new()
    bmesh.ops.create_cone(bm, cap_ends=True, cap_tris=False, segments=segments,
                          radius1=radius, radius2=radius if radius2 is None else radius2,
                          depth=depth)
    return _object(name, bm, mat, at, rot, parent)


def cone(name, radius, depth, at=(0, 0, 0), mat=None, rot=(0, 0, 0), parent=None, segments=10):
    return cylinder(name, radius, depth, at, mat, rot, parent, segments, radius2=0.0)


def sphere(name, radius, at=(0, 0, 0), mat=None, parent=None, scale=(1, 1, 1), segments=10,
           rings=6):
    bm = bmesh.new()
    bmesh.ops.create_uvsphere(bm, u_segments=segments, v_segments=rings, radius=radius)
    bmesh.ops.scale(bm, vec=Vector(scale), verts=bm.verts)
    # Triangulated here, the same way every run, so the exporter has nothing left to split.
    bmesh.ops.triangulate(bm, faces=bm.faces[:], quad_method="FIXED", ngon_method="EAR_CLIP")
    ob = _object(name, bm, mat, at, (0, 0, 0), parent)
    # Flat shading: Blender's smoothing sums normals in an order that changes from run to run,
    # which would make two exports of the same model differ; facets suit the low-poly look.
    return ob


def prism(name, outline, depth, at=(0, 0, 0), mat=None, rot=(0, 0, 0), parent=None):
    """A flat outline (points (y, z) in the YZ plane, counter-clockwise) extruded `depth`
    along X, centred: gable ends, wedges, star points."""
    bm = bmesh.new()
    front = [bm.verts.new((-depth / 2, y, z)) for y, z in outline]
    back = [bm.verts.new((depth / 2, y, z)) for y, z in outline]
    bm.faces.new(list(reversed(front)))
    bm.faces.new(back)
    n = len(outline)
    for i in range(n):
        j = (i + 1) % n
        bm.faces.new((front[i], front[j], back[j], back[i]))
    bmesh.ops.recalc_face_normals(bm, faces=bm.faces)
    return _object(name, bm, mat, at, rot, parent)


def empty(name, at=(0, 0, 0), parent=None, rot=(0, 0, 0)):
    ob = bpy.data.objects.new(name, None)
    bpy.context.scene.collection.objects.link(ob)
    ob.location = at
    ob.rotation_euler = Euler([math.radians(a) for a in rot], "XYZ")
    if parent is not None:
        ob.parent = parent
    return ob


def join(name, parts):
    """Joins mesh objects into the first one (materials kept per face) and names it."""
    bpy.context.view_layer.update()  # objects made through the data API have stale matrices
    bpy.ops.object.select_all(action="DESELECT")
    for p in parts:
        p.select_set(True)
    bpy.context.view_layer.objects.active = parts[0]
    bpy.ops.object.join()
    ob = bpy.context.view_layer.objects.active
    ob.name = name
    ob.data.name = name
    return ob


def group(name, parts, at=(0, 0, 0), parent=None):
    """Joins the parts into one mesh whose origin is at `at` (the node's pivot)."""
    ob = join(name, parts)
    bpy.context.view_layer.update()
    # The joined mesh keeps the first part's placement (maybe turned): bake it into the
    # vertices, then move the origin to the pivot.
    ob.data.transform(ob.matrix_world)
    ob.matrix_world = Matrix.Identity(4)
    ob.data.transform(Matrix.Translation(-Vector(at)))
    ob.location = Vector(at)
    if parent is not None:
        bpy.context.view_layer.update()
        world = ob.matrix_world.copy()
        ob.parent = parent
        ob.matrix_world = world
    return ob


# ---------------------------------------------------------------------------------------------
# Rigs and clips


def armature(name, joints):
    """joints: list of (bone name, parent name or None, head xyz, tail xyz). Returns the
    armature object in object mode."""
    arm = bpy.data.armatures.new(name + "Rig")
    ob = bpy.data.objects.new(name, arm)
    bpy.context.scene.collection.objects.link(ob)
    bpy.context.view_layer.objects.active = ob
    bpy.ops.object.mode_set(mode="EDIT")
    for bone, parent, head, tail in joints:
        eb = arm.edit_bones.new(bone)
        eb.head = head
        eb.tail = tail
        eb.roll = 0
        if parent:
            eb.parent = arm.edit_bones[parent]
    bpy.ops.object.mode_set(mode="OBJECT")
    return ob


def bind(rig, parts):
    """parts: list of (mesh object, bone name). Joins them into one skinned mesh named after
    the rig's model, each part bound wholly to its bone."""
    for ob, bone in parts:
        vg = ob.vertex_groups.new(name=bone)
        vg.add(list(range(len(ob.data.vertices))), 1.0, "REPLACE")
    body = join(rig.name + "Mesh", [p for p, _ in parts])
    world = body.matrix_world.copy()
    body.parent = rig
    body.matrix_world = world
    mod = body.modifiers.new("Armature", "ARMATURE")
    mod.object = rig
    return body


def _eased(frames, steps=4):
    """Adds in-between keys eased in and out (smoothstep) between the given ones, so that clips
    exported with linear interpolation still move smoothly."""
    out = []
    for (t0, v0), (t1, v1) in zip(frames, frames[1:]):
        for i in range(steps):
            f = i / steps
            e = f * f * (3 - 2 * f)
            out.append((t0 + (t1 - t0) * f, tuple(a + (b - a) * e for a, b in zip(v0, v1))))
    out.append(frames[-1])
    return out


def clip(rig, name, length, keys, loop=True, ease=True):
    """Adds one action. keys: {bone: [(time s, (x, y, z) Euler degrees), ...]} for the bones'
    rotations, or {"@root": [(time, (dx, dy, dz))]} for the root bone's offset (in its own axes:
    y is up). A looping clip repeats its first key at its end; keys are eased in and out and
    exported with linear interpolation."""
    action = bpy.data.actions.new(name)
    action.use_fake_user = True
    rig.animation_data_create()
    rig.animation_data.action = action
    for bone, frames in keys.items():
        frames = sorted(frames, key=lambda f: f[0])
        if loop and abs(frames[-1][0] - length) > 1e-6:
            frames = frames + [(length, frames[0][1])]
        elif not loop and frames[-1][0] < length - 1e-6:
            frames = frames + [(length, frames[-1][1])]
        if ease and len(frames) > 1:
            frames = _eased(frames)
        if bone == "@root":
            pb = rig.pose.bones[rig.data.bones[0].name]
            for t, off in frames:
                pb.location = off
                pb.keyframe_insert("location", frame=t * FPS)
            continue
        pb = rig.pose.bones[bone]
        pb.rotation_mode = "XYZ"
        for t, rot in frames:
            pb.rotation_euler = Euler([math.radians(a) for a in rot], "XYZ")
            pb.keyframe_insert("rotation_euler", frame=t * FPS)
    for fc in action.fcurves:
        for kp in fc.keyframe_points:
            kp.interpolation = "LINEAR"
    # Each clip sits on its own NLA track so that the exporter writes it as one animation.
    track = rig.animation_data.nla_tracks.new()
    track.name = name
    track.strips.new(name, 0, action)
    track.mute = True
    rig.animation_data.action = None
    for pb in rig.pose.bones:
        pb.rotation_mode = "XYZ"
        pb.rotation_euler = (0, 0, 0)
        pb.location = (0, 0, 0)
    return action


def object_clip(ob, name, length, keys):
    """An action on a plain object (a gate leaf, a barrier arm): keys {"rotation": [(t,
    (x, y, z) degrees)], "location": [(t, (x, y, z))]}."""
    action = bpy.data.actions.new(name)
    action.use_fake_user = True
    ob.animation_data_create()
    ob.animation_data.action = action
    rest_loc = ob.location.copy()
    rest_rot = ob.rotation_euler.copy()
    for t, rot in keys.get("rotation", []):
        ob.rotation_euler = Euler([math.radians(a) for a in rot], "XYZ")
        ob.keyframe_insert("rotation_euler", frame=t * FPS)
    for t, loc in keys.get("location", []):
        ob.location = loc
        ob.keyframe_insert("location", frame=t * FPS)
    for fc in action.fcurves:
        for kp in fc.keyframe_points:
            kp.interpolation = "LINEAR"
    track = ob.animation_data.nla_tracks.new()
    track.name = name
    track.strips.new(name, 0, action)
    track.mute = True
    ob.animation_data.action = None
    ob.location = rest_loc
    ob.rotation_euler = rest_rot
    return action


# ---------------------------------------------------------------------------------------------
# Export


def export(relpath, animations=False):
    path = os.path.join(OUT, relpath)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    bpy.context.scene.frame_set(0)
    bpy.ops.export_scene.gltf(
        filepath=path,
        export_format="GLB",
        export_apply=True,
        export_yup=True,
        export_texcoords=False,
        export_normals=True,
        export_colors=True,
        export_cameras=False,
        export_lights=False,
        export_extras=False,
        export_animations=animations,
        export_nla_strips=True,
        export_force_sampling=False,
        export_optimize_animation_size=False,
        export_skins=True,
        export_def_bones=False,
        export_morph=False,
    )
    canonical_triangles(path)
    print("wrote", os.path.normpath(path))


def canonical_triangles(path):
    """Rewrites each primitive's triangle list in one canonical order (each triangle turned to
    start at its lowest index, keeping its winding, then the triangles sorted). The exporter
    writes the same vertices every run but, for some solids, lists their triangles in an order
    that varies; after this two exports of the same model are the same bytes."""
    import json
    import struct
    with open(path, "rb") as f:
        data = bytearray(f.read())
    json_len = struct.unpack_from("<I", data, 12)[0]
    doc = json.loads(data[20:20 + json_len])
    bin_start = 20 + json_len + 8
    done = set()
    for mesh in doc.get("meshes", []):
        for prim in mesh["primitives"]:
            acc_i = prim.get("indices")
            if acc_i is None or acc_i in done or prim.get("mode", 4) != 4:
                continue
            done.add(acc_i)
            acc = doc["accessors"][acc_i]
            view = doc["bufferViews"][acc["bufferView"]]
            fmt = {5121: "B", 5123: "H", 5125: "I"}[acc["componentType"]]
            size = struct.calcsize(fmt)
            start = bin_start + view.get("byteOffset", 0) + acc.get("byteOffset", 0)
            n = acc["count"]
            idx = list(struct.unpack_from("<%d%s" % (n, fmt), data, start))
            tris = []
            for t in range(0, n - n % 3, 3):
                a, b, c_ = idx[t:t + 3]
                k = min(range(3), key=lambda i: (a, b, c_)[i])
                tri = (a, b, c_)[k:] + (a, b, c_)[:k]
                tris.append(tri)
            tris.sort()
            flat = [i for tri in tris for i in tri] + idx[n - n % 3:]
            struct.pack_into("<%d%s" % (n, fmt), data, start, *flat)
            assert size * n <= view["byteLength"]
    with open(path, "wb") as f:
        f.write(data)


def run(builders):
    """Runs each builder (a function that fills an empty scene and exports), or those named on
    the command line after `--`."""
    wanted = sys.argv[sys.argv.index("--") + 1:] if "--" in sys.argv else []
    for b in builders:
        if wanted and b.__name__ not in wanted:
            continue
        reset()
        b()
