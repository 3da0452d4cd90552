"""The registry of types that the SWIG modules of an interpreter share, the
capsule swig_runtime_data<N>.type_pointer_capsule, where N is the runtime
version of the SWIG that generated both modules: imported after another SWIG
module (_Elderpeer, built for this test), _Elderpath joins the registry that one
made, its "_p_char" merged with that one's; imported alone, it makes one. The
registry is read through ctypes: a ring of each module's table of types.
Under Python 2.7 and 3."""
import ctypes
import subprocess
import sys
import unittest

import unittest_status

# Python 2.7's binding comes from SWIG 4.0 or 4.1, of runtime version 4; the
# build's Python 3 binding from SWIG 4.4.1 or later, of runtime version 5.
RUNTIME = "swig_runtime_data%d" % (4 if sys.version_info[0] == 2 else 5)
CAPSULE = (RUNTIME + ".type_pointer_capsule").encode()


class SwigType(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("str", ctypes.c_char_p), ("dcast", ctypes.c_void_p),
                ("cast", ctypes.c_void_p), ("clientdata", ctypes.c_void_p),
                ("owndata", ctypes.c_int)]


class SwigModule(ctypes.Structure):
    pass


SwigModule._fields_ = [("types", ctypes.POINTER(ctypes.POINTER(SwigType))),
                       ("size", ctypes.c_size_t), ("next", ctypes.POINTER(SwigModule)),
                       ("type_initial", ctypes.c_void_p), ("cast_initial", ctypes.c_void_p),
                       ("clientdata", ctypes.c_void_p)]


def registry():
    """The shared registry's capsule, and its ring: each module's types as a
    {name: address of the type's record} map, from the head round."""
    capsule = sys.modules[RUNTIME].type_pointer_capsule
    pointer = ctypes.pythonapi.PyCapsule_GetPointer
    pointer.restype = ctypes.c_void_p
    pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]
    head = ctypes.cast(pointer(capsule, CAPSULE), ctypes.POINTER(SwigModule))
    ring, module = [], head
    while True:
        table = module.contents
        ring.append(dict((table.types[at].contents.name, ctypes.addressof(table.types[at].contents))
                         for at in range(table.size)))
        module = table.next
        if ctypes.addressof(module.contents) == ctypes.addressof(head.contents) or len(ring) > 8:
            return capsule, ring


class RegistryTest(unittest.TestCase):
    def test_joins_the_registry_that_another_module_made(self):
        self.assertNotIn(RUNTIME, sys.modules)
        import _Elderpeer  # noqa: F401 (it makes the registry)
        capsule, (peer,) = registry()
        import _Elderpath  # noqa: F401
        joined, ring = registry()
        self.assertIs(joined, capsule)
        self.assertEqual(len(ring), 2, "the registry holds both modules' tables")
        self.assertEqual(ring[0], peer)
        elderpath = ring[1]
        self.assertIn(b"_p_char", elderpath)
        self.assertEqual(elderpath[b"_p_char"], peer[b"_p_char"], "_p_char is one type")

    def test_imported_alone_makes_the_registry(self):
        report = ("import sys; before = %r in sys.modules; import _Elderpath; "
                  "print((before, hasattr(sys.modules.get(%r), 'type_pointer_capsule')))"
                  % (RUNTIME, RUNTIME))
        output = subprocess.check_output([sys.executable, "-c", report])
        self.assertEqual(output.decode().strip(), "(False, True)")


if __name__ == "__main__":
    unittest_status.main()
