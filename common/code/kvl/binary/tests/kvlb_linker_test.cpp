// The linker: images compiled here and images read back from files build the
// same classes in a fresh system, and the code they carry runs there with
// the same results; classes in a cycle, stale indices and code the verifier
// refuses fail the link and leave the system as it was.
#include <gtest/gtest.h>

#include <string>

#include "common/ap/streams/ap_mem_stream.h"
#include "common/ds/ds_name_hash.h"
#include "kvl/binary/kvlb_linker.h"
#include "kvl/binary/kvlb_module_file.h"
#include "kvl/binary/tests/kvlb_test_util.h"
#include "kvl/runtime/kvl_error.h"
#include "kvl/runtime/kvl_member.h"
#include "kvl/runtime/kvl_object.h"
#include "testing/log_capture.h"
#include "testing/test_temp_dir.h"

namespace {

// The images of one compile, written to ".kvlbin" files and read back.
struct FILE_SET {
  explicit FILE_SET(const kvlMODULE_IMAGES &compiled) {
    for (const kvlMODULE_IMAGE *image : compiled) {
      const std::string path = dir.File(std::string(image->name.CStr()) + ".kvlbin");
      apMEM_STREAM out;
      EXPECT_TRUE(out.Create(256, apSTREAM_WRITE) && kvlModuleWrite(*image, &out) && out.SaveFile(path.c_str()));
      apMEM_STREAM in;
      EXPECT_TRUE(in.LoadFile(path.c_str()));
      kvlMODULE_IMAGE *back = new kvlMODULE_IMAGE(image->name, 0);
      EXPECT_TRUE(kvlModuleRead(&in, *back));
      images.Add(back);
    }
  }
  qdmtest::TempDir dir;
  ~FILE_SET() { kvlClearModuleImages(images); }
  kvlMODULE_IMAGES images;
};

std::string Describe(const kvlCLASS *cls) {
  std::string out = cls->GetName();
  out += cls->GetParent() ? std::string(" : ") + cls->GetParent()->GetName() : "";
  out += " flags " + std::to_string(cls->GetFlags() & (0x8 | 0x10 | 0x800));
  for (int32_t i = 0; i < cls->GetMemberCount(); ++i) {
    const kvlMEMBER *m = cls->GetMember(i);
    if (!m) continue;
    out += "\n  " + std::to_string(i) + " " + cls->GetMemberName(i) + " kind " + std::to_string(int(m->kind));
    if (!m->IsInherited() && (cls->IsVar(i) || m->kind == kvlMEMBER_KIND_CONST))
      out += std::string(" : ") + cls->GetMemberType(i).ToString().CStr();
    if (const kvlFUNC_SIGNATURE *f = m->GetFunction()) out += std::string(" ") + f->GetDeclText().CStr();
  }
  if (const kvlFUNC_SIGNATURE *ctor = cls->GetConstructor())
    out += std::string("\n  ctor of ") + ctor->GetOwner()->GetName();
  return out;
}

int32_t CallGlobal(kvlSYSTEM &system, const char *name, int32_t arg) {
  kvlOBJ_REF global;
  EXPECT_FALSE(system.MakeObj(nullptr, system.GetGlobalClass(), global));
  kvlVAL args[1], result;
  args[0].SetInt(arg);
  EXPECT_FALSE(global->CallFunctionByHash(kvlNameHash(name), 1, args, &result))
      << name << ": " << kvlGetNativeError().message.CStr();
  return result.GetTag() == kvlVAL_INT ? result.GetInt() : -999;
}

class KvlbLinker : public StartedLogFixture {
protected:
  void SetUp() override {
    StartedLogFixture::SetUp();
    ASSERT_TRUE(loader.Compile("shapes", kvlbSampleSource()));
  }
  kvlbLIVE compiled;
  kvlbTEST_LOADER loader{&compiled.system};
};

TEST_F(KvlbLinker, FileAndMemoryImagesLinkToTheSameClassesAndResults) {
  FILE_SET files(loader.GetCompiledImages());
  kvlbLIVE fromFile, fromMemory;
  fromFile.system.CreateContext(1024, true);
  fromMemory.system.CreateContext(1024, true);
  kvlLINKER fileLinker(files.images, &fromFile.system);
  ASSERT_TRUE(fileLinker.Link()) << fileLinker.GetError().CStr();
  kvlLINKER memoryLinker(loader.GetCompiledImages(), &fromMemory.system);
  ASSERT_TRUE(memoryLinker.Link()) << memoryLinker.GetError().CStr();

  for (const char *name : {"Color", "Shape", "Box"}) {
    kvlCLASS *const *inCompiler = compiled.system.FindClassByName(name);
    kvlCLASS *const *linked = fromFile.system.FindClassByName(name);
    kvlCLASS *const *linkedMemory = fromMemory.system.FindClassByName(name);
    ASSERT_TRUE(inCompiler && *inCompiler && linked && *linked && linkedMemory && *linkedMemory) << name;
    EXPECT_EQ(Describe(*linked), Describe(*inCompiler));
    EXPECT_EQ(Describe(*linkedMemory), Describe(*inCompiler));
    EXPECT_STREQ((*linked)->GetModuleName().CStr(), "shapes");
  }
  // The words each linked function carries are the compiler's.
  const kvlMODULE_IMAGE &image = *loader.GetCompiledImages()[0];
  const kvlCLASS *shape = *fromFile.system.FindClassByName("Shape");
  const int32_t grow = shape->FindMemberByName("Grow");
  ASSERT_GE(grow, 0);
  const kvlSCRIPT_FUNCTION *linkedGrow = static_cast<const kvlSCRIPT_FUNCTION *>(shape->GetMember(grow)->GetFunction());
  const kvlIMAGE_FUNCTION *imageGrow = image.FindFunction("Grow");
  ASSERT_TRUE(linkedGrow && imageGrow);
  ASSERT_EQ(linkedGrow->code.Length(), imageGrow->code.Length());
  for (int32_t i = 0; i < imageGrow->code.Length(); ++i) EXPECT_EQ(linkedGrow->code[i], imageGrow->code[i]) << i;
  EXPECT_TRUE(linkedGrow->verified);

  // Run both ways.
  for (int32_t n : {0, 1, 10, 100}) {
    EXPECT_EQ(CallGlobal(fromFile.system, "Sum", n), n * (n + 1) / 2);
    EXPECT_EQ(CallGlobal(fromFile.system, "Sum", n), CallGlobal(fromMemory.system, "Sum", n));
  }
  for (int32_t x : {-7, 0, 3})
    EXPECT_EQ(CallGlobal(fromFile.system, "Classify", x), CallGlobal(fromMemory.system, "Classify", x));
  EXPECT_EQ(CallGlobal(fromFile.system, "Classify", -7), -1);

  // A module the system has is not linked twice.
  kvlLINKER again(files.images, &fromFile.system);
  const int32_t globals = fromFile.system.GetGlobalClass()->GetMemberCount();
  EXPECT_TRUE(again.Link());
  EXPECT_EQ(fromFile.system.GetGlobalClass()->GetMemberCount(), globals);
}

// A module image made by hand: classes by name and parent name.
struct HAND_MODULE {
  explicit HAND_MODULE(const char *name) : image(new kvlMODULE_IMAGE(dsStrIdFromCStr(name), 0)) { set.Add(image); }
  ~HAND_MODULE() { kvlClearModuleImages(set); }
  void Class(const char *name, const char *parent) {
    image->StartClass(dsStrIdFromCStr(name), dsStrIdFromCStr(parent), 0);
    image->EndClass();
  }
  kvlMODULE_IMAGE *image;
  kvlMODULE_IMAGES set;
};

TEST_F(KvlbLinker, ClassesInACycleFailTheLinkAndNothingIsCommitted) {
  HAND_MODULE m("cycle");
  m.Class("Z", "object");
  m.Class("X", "Y");
  m.Class("Y", "X");
  kvlbLIVE target;
  const int32_t modules = target.system.GetRegistry()->GetModuleCount();
  kvlLINKER linker(m.set, &target.system);
  EXPECT_FALSE(linker.Link());
  EXPECT_STREQ(linker.GetError().CStr(), "can't sort classes : 'X', 'Y'");
  EXPECT_EQ(*target.system.FindClassByName("Z"), nullptr);
  EXPECT_EQ(target.system.GetRegistry()->GetModuleCount(), modules);
  EXPECT_GE(CountAt(apLOG_LEVEL_ERROR, "kvl/link"), 1);
}

TEST_F(KvlbLinker, ParentOrderDoesNotDependOnTheImage) {
  HAND_MODULE m("order");
  m.Class("C", "B");
  m.Class("B", "A");
  m.Class("A", "object");
  kvlbLIVE target;
  kvlLINKER linker(m.set, &target.system);
  ASSERT_TRUE(linker.Link()) << linker.GetError().CStr();
  kvlCLASS *const *c = target.system.FindClassByName("C");
  ASSERT_TRUE(c && *c && (*c)->GetParent());
  EXPECT_STREQ((*c)->GetParent()->GetName(), "B");
  EXPECT_STREQ((*c)->GetParent()->GetParent()->GetName(), "A");
}

TEST_F(KvlbLinker, StaleIndicesAndRefusedCodeFailTheLink) {
  struct CASE {
    const char *what;
    void (*spoil)(kvlMODULE_IMAGE &image);
    const char *error;  // a part of the message
  } cases[] = {
      {"member index",
       [](kvlMODULE_IMAGE &i) {
         for (kvlIMAGE_CLASS *c : i.classes)
           for (kvlIMAGE_MEMBER &m : c->members)
             if (m.kind == kvlIMAGE_VAR) m.memberIndex += 40;
       },
       "is recorded at index"},
      {"type index",
       [](kvlMODULE_IMAGE &i) {
         for (kvlIMAGE_CLASS *c : i.classes)
           for (kvlIMAGE_MEMBER &m : c->members)
             if (m.kind == kvlIMAGE_VAR) m.typeIndex = i.types.Length() + 3;
       },
       "type index"},
      {"function index",
       [](kvlMODULE_IMAGE &i) { i.globalFunctions[0].functionIndex = i.functions.Length(); }, "function index"},
      {"initial value of no variable",
       [](kvlMODULE_IMAGE &i) {
         for (kvlIMAGE_CLASS *c : i.classes)
           for (kvlIMAGE_INITIAL_VALUE &v : c->initialValues) v.memberIndex = 999;
       },
       "initial value"},
      {"jump outside the function",
       [](kvlMODULE_IMAGE &i) {
         kvlIMAGE_FUNCTION *f = const_cast<kvlIMAGE_FUNCTION *>(i.FindFunction("Sum"));
         for (kvlINSTRUCTION_WORD &w : f->code)
           if (kvlInstrOpcode(w) == KVL_OP_JUMP) w = kvlInstrMake(KVL_OP_JUMP, 5000);
       },
       "refused"},
      {"constant outside the pool",
       [](kvlMODULE_IMAGE &i) {
         kvlIMAGE_FUNCTION *f = const_cast<kvlIMAGE_FUNCTION *>(i.FindFunction("Named"));
         f->constants.Clear();
       },
       "refused"},
  };
  for (const CASE &c : cases) {
    FILE_SET files(loader.GetCompiledImages());
    c.spoil(*files.images[0]);
    kvlbLIVE target;
    const int32_t globals = target.system.GetGlobalClass()->GetMemberCount();
    kvlLINKER linker(files.images, &target.system);
    EXPECT_FALSE(linker.Link()) << c.what;
    EXPECT_NE(std::string(linker.GetError().CStr()).find(c.error), std::string::npos)
        << c.what << ": " << linker.GetError().CStr();
    EXPECT_EQ(*target.system.FindClassByName("Shape"), nullptr) << c.what;
    EXPECT_EQ(target.system.GetGlobalClass()->GetMemberCount(), globals) << c.what;
    EXPECT_FALSE(target.system.GetRegistry()->HasModule("shapes")) << c.what;
  }
}

}  // namespace

namespace {

// Damaged files that still read (every index inside its table) are linked:
// the link may fail, but it fails cleanly.
TEST_F(KvlbLinker, FlippedBytesNeverCrashTheReaderOrTheLinker) {
  dsARRAY<uint8_t> file;
  ASSERT_TRUE(kvlModuleWriteBuffer(*loader.GetCompiledImages()[0], file));
  uint32_t seed = 12345;
  int32_t linked = 0, read = 0;
  for (int32_t round = 0; round < 300; ++round) {
    dsARRAY<uint8_t> bad = file;
    for (int32_t k = 0; k < 1 + round % 3; ++k) {
      seed = seed * 1664525u + 1013904223u;
      const int32_t at = kvlMODULE_HEADER_SIZE + int32_t((seed >> 8) % uint32_t(file.Length() - kvlMODULE_HEADER_SIZE));
      bad[at] ^= uint8_t(1u << ((seed >> 4) & 7));
    }
    kvlMODULE_IMAGES set;
    set.Add(new kvlMODULE_IMAGE(dsStrIdFromCStr("shapes"), 0));
    if (kvlModuleReadBuffer(bad.Begin(), bad.Length(), *set[0])) {
      ++read;
      kvlbLIVE target;
      kvlLINKER linker(set, &target.system);
      linked += linker.Link();
    }
    kvlClearModuleImages(set);
  }
  // Some damage reads and links (a changed constant), some reads and does
  // not link; what matters is that neither crashed.
  EXPECT_GT(read, 0);
  EXPECT_GT(linked, 0);
  EXPECT_LT(linked, read);
}

}  // namespace

namespace {

// Global-function numbers belong to the system that compiled a module: two
// modules compiled apart may share them and still link side by side.
TEST(KvlbLinkerSets, ModulesCompiledApartLinkTogether) {
  kvlMODULE_IMAGES files;
  const char *sources[][2] = {{"first", "func Twice(n : int) : int\n  return n * 2\nend\n"},
                              {"second", "func Thrice(n : int) : int\n  return n * 3\nend\n"}};
  for (auto &s : sources) {
    kvlbLIVE apart;
    kvlbTEST_LOADER loader(&apart.system);
    ASSERT_TRUE(loader.Compile(s[0], s[1]));
    const kvlMODULE_IMAGE &image = *loader.GetCompiledImages()[0];
    dsARRAY<uint8_t> bytes;
    ASSERT_TRUE(kvlModuleWriteBuffer(image, bytes));
    files.Add(new kvlMODULE_IMAGE(dsStrIdFromCStr(s[0]), 0));
    ASSERT_TRUE(kvlModuleReadBuffer(bytes.Begin(), bytes.Length(), *files.Back()));
  }
  EXPECT_EQ(files[0]->globalFunctions[0].globalNumber, files[1]->globalFunctions[0].globalNumber);
  kvlbLIVE target;
  target.system.CreateContext(1024, true);
  kvlLINKER linker(files, &target.system);
  EXPECT_TRUE(linker.Link()) << linker.GetError().CStr();
  EXPECT_EQ(CallGlobal(target.system, "Twice", 7), 14);
  EXPECT_EQ(CallGlobal(target.system, "Thrice", 7), 21);
  kvlClearModuleImages(files);
}

}  // namespace

namespace {

// Two modules, the second deriving from the first: events and their
// handlers (inherited ones too), delegates, generic variables, a class used
// before its record and global objects come through the files.
TEST(KvlbLinkerSets, EventsDelegatesAndGlobalObjectsLinkFromFiles) {
  kvlbLIVE compiled;
  kvlbTEST_LOADER first(&compiled.system), second(&compiled.system);
  ASSERT_TRUE(first.Compile("base", "class Shape\n  var sides : int\nend\nvar $board : Shape\n"));
  ASSERT_TRUE(second.Compile(
      "shapes",
      "delegate OnHit(damage : float, by : int) : bool\n"
      "class Square : Shape\n"
      "  var a : int\n  var b : int = 4\n  var next : Later\n  var list : array<Later>\n  var hit : OnHit\n"
      "  event Grew(by : int)\n  handle Grew(by : int)\n    a += by\n  end\n"
      "  func Area(scale : int = 2) : int\n    return (int)(a * b * scale * 1.5)\n  end\n"
      "end\n"
      "class Tile : Square\n  handle Grew(by : int)\n    a -= by\n  end\nend\n"
      "class Later\nend\n"
      "var $sq : Square\n"));
  kvlMODULE_IMAGES all;
  for (const kvlMODULE_IMAGES *set : {&first.GetCompiledImages(), &second.GetCompiledImages()}) {
    dsARRAY<uint8_t> bytes;
    ASSERT_TRUE(kvlModuleWriteBuffer(*(*set)[0], bytes));
    all.Add(new kvlMODULE_IMAGE(dsSTRID(), 0));
    ASSERT_TRUE(kvlModuleReadBuffer(bytes.Begin(), bytes.Length(), *all.Back()));
  }
  kvlbLIVE target;
  kvlLINKER linker(all, &target.system);
  ASSERT_TRUE(linker.Link()) << linker.GetError().CStr();
  for (const char *name : {"Shape", "Square", "Tile", "Later"}) {
    kvlCLASS *const *a = compiled.system.FindClassByName(name);
    kvlCLASS *const *b = target.system.FindClassByName(name);
    ASSERT_TRUE(a && *a && b && *b) << name;
    EXPECT_EQ(Describe(*b), Describe(*a));
    EXPECT_EQ((*b)->GetEventHandlerCount(), (*a)->GetEventHandlerCount()) << name;
  }
  EXPECT_NE(target.system.FindDelegateByHash(kvlNameHash("OnHit")), nullptr);
  kvlClearModuleImages(all);
}

// Attributes of classes, members and global functions travel through the
// image and the file, and the linked classes carry them as the compiler's do.
TEST_F(KvlbLinker, AttributesSurviveTheFileAndTheLink) {
  kvlbLIVE source;
  kvlbTEST_LOADER marked{&source.system};
  ASSERT_TRUE(marked.Compile("marked",
                             "[tag(\"hero\", 3)] [deprecated]\n"
                             "class Unit\n"
                             "  [range(0.5, true)]\n  var speed : float\n"
                             "  [note(\"fast\")]\n  func Run() : int\n    return 1\n  end\n"
                             "end\n"
                             "[note(\"entry\")]\nfunc Start() : int\n  return 2\nend\n"));
  const kvlMODULE_IMAGE &image = *marked.GetCompiledImages()[0];
  const kvlIMAGE_CLASS *unit = image.FindClass("Unit");
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->attributes.Length(), 2);
  EXPECT_STREQ(unit->attributes[0].name.CStr(), "tag");
  // A value argument makes sure its type has an entry.
  EXPECT_GE(image.FindTypeByName(dsStrIdFromCStr("string")), 0);
  EXPECT_GE(image.FindTypeByName(dsStrIdFromCStr("bool")), 0);
  ASSERT_EQ(image.globalFunctions.Length(), 1);
  ASSERT_EQ(image.globalFunctions[0].attributes.Length(), 1);

  FILE_SET files(marked.GetCompiledImages());
  const kvlIMAGE_CLASS *read = files.images[0]->FindClass("Unit");
  ASSERT_NE(read, nullptr);
  ASSERT_EQ(read->attributes.Length(), 2);
  ASSERT_EQ(read->attributes[0].args.Length(), 2);
  EXPECT_STREQ(read->attributes[0].args[0].GetString().CStr(), "hero");
  EXPECT_EQ(read->attributes[0].args[1].GetInt(), 3);
  EXPECT_STREQ(read->attributes[1].name.CStr(), "deprecated");

  kvlbLIVE target;
  kvlLINKER linker(files.images, &target.system);
  ASSERT_TRUE(linker.Link()) << linker.GetError().CStr();
  kvlCLASS *const *from = source.system.FindClassByName("Unit");
  kvlCLASS *const *to = target.system.FindClassByName("Unit");
  ASSERT_TRUE(from && *from && to && *to);
  EXPECT_TRUE(kvlAttrIsDeprecated((*to)->GetAttributes()));
  const int32_t speed = (*to)->FindMemberByName("speed");
  const dsARRAY<kvlATTRIBUTE> &onSpeed = (*to)->GetMemberAttributes(speed);
  ASSERT_EQ(onSpeed.Length(), 1);
  EXPECT_STREQ(onSpeed[0].name.CStr(), "range");
  ASSERT_EQ(onSpeed[0].args.Length(), 2);
  EXPECT_EQ(onSpeed[0].args[0].GetFloat(), 0.5f);
  EXPECT_TRUE(onSpeed[0].args[1].GetBool());
  const dsARRAY<kvlATTRIBUTE> &onRun = (*to)->GetMemberAttributes((*to)->FindMemberByName("Run"));
  ASSERT_EQ(onRun.Length(), 1);
  EXPECT_STREQ(onRun[0].args[0].GetString().CStr(), "fast");
  const kvlCLASS *global = target.system.GetGlobalClass();
  const dsARRAY<kvlATTRIBUTE> &onStart = global->GetMemberAttributes(global->FindMemberByName("Start"));
  ASSERT_EQ(onStart.Length(), 1);
  EXPECT_STREQ(onStart[0].name.CStr(), "note");
  EXPECT_STREQ(onStart[0].args[0].GetString().CStr(), "entry");
}

// A native with a type parameter of its own ("T") gets a parameter entry,
// one shared reference entry for its uses, and its signature names the
// parameter; the entries survive the file and link back to "T".
TEST_F(KvlbLinker, GenericParametersOfNativeSignatures) {
  kvlMODULE_IMAGE image(dsStrIdFromCStr("generic"), 0);
  kvlTYPE_INFO t, str;
  t.InitGenericParam("T");
  str.InitString();
  kvlSIGNATURE sig;
  sig.SetReturnType(t);
  sig.AddParam(str);
  sig.AddParam(t);
  sig.SetGenericParam(t);
  const int32_t index = image.AddSignature(&sig);
  const kvlIMAGE_TYPE &entry = image.types[index];
  ASSERT_EQ(entry.tag, kvlIMAGE_TYPE_SIGNATURE);
  ASSERT_GE(entry.b, 0);
  EXPECT_EQ(image.types[entry.b].tag, kvlIMAGE_TYPE_GENERIC_PARAM);
  EXPECT_EQ(image.types[entry.b].a, 0);
  EXPECT_STREQ(image.types[entry.b].name.CStr(), "T");
  ASSERT_EQ(entry.args.Length(), 2);
  EXPECT_EQ(entry.a, entry.args[1]);  // one reference for every use
  EXPECT_EQ(image.types[entry.a].tag, kvlIMAGE_TYPE_GENERIC_REF);
  EXPECT_EQ(image.types[entry.a].a, entry.b);
  // Out of the signature the name is out of scope again.
  EXPECT_EQ(image.FindGenericName(dsStrIdFromCStr("T")), -1);
  EXPECT_EQ(image.GetTypeIndex(t), -1);
  // A class's parameter gives class references.
  const int32_t classParam = image.AddClassGenericParam(dsStrIdFromCStr("K"));
  image.PushGenericName(dsStrIdFromCStr("K"), classParam);
  kvlTYPE_INFO k;
  k.InitGenericParam("K");
  const int32_t ref = image.GetTypeIndex(k);
  EXPECT_EQ(image.types[ref].tag, kvlIMAGE_TYPE_CLASS_GENERIC_REF);
  image.PopGenericName(dsStrIdFromCStr("K"));

  dsARRAY<uint8_t> bytes;
  ASSERT_TRUE(kvlModuleWriteBuffer(image, bytes));
  kvlMODULE_IMAGE back(dsSTRID(), 0);
  ASSERT_TRUE(kvlModuleReadBuffer(bytes.Begin(), bytes.Length(), back));
  ASSERT_EQ(back.types.Length(), image.types.Length());
  for (int32_t i = 0; i < image.types.Length(); ++i) {
    EXPECT_EQ(back.types[i].tag, image.types[i].tag) << i;
    if (image.types[i].tag != kvlIMAGE_TYPE_BUILTIN) {
      EXPECT_EQ(back.types[i].a, image.types[i].a) << i;
    }
  }
  EXPECT_EQ(back.types[index].b, entry.b);
  EXPECT_STREQ(back.types[entry.b].name.CStr(), "T");
}

// Scripts that use a generic native (enum names through __enumToString)
// link from their files.
TEST_F(KvlbLinker, ModulesCallingAGenericNativeLink) {
  kvlbLIVE source;
  kvlbTEST_LOADER generic{&source.system};
  ASSERT_TRUE(generic.Compile("names", "enum Mood\n  Calm\n  Angry\nend\n"
                                       "func Name(m : Mood) : string\n  return __enumToString<Mood>(m)\nend\n"
                                       "func Twice(n : int) : int\n  return Once(n) + Once(n)\nend\n"
                                       "func Once(n : int) : int\n  return n + 1\nend\n"));
  const kvlMODULE_IMAGE &image = *generic.GetCompiledImages()[0];
  bool param = false, ref = false;
  for (const kvlIMAGE_TYPE &t : image.types) {
    param = param || (t.tag == kvlIMAGE_TYPE_GENERIC_PARAM && t.a == 0);
    ref = ref || t.tag == kvlIMAGE_TYPE_GENERIC_REF;
  }
  EXPECT_TRUE(param);
  EXPECT_TRUE(ref);
  FILE_SET files(generic.GetCompiledImages());
  kvlbLIVE target;
  target.system.CreateContext(1024, true);
  kvlLINKER linker(files.images, &target.system);
  ASSERT_TRUE(linker.Link()) << linker.GetError().CStr();
  // Calls between the linked global functions reach the functions they name
  // in the live __global, after its own natives.
  EXPECT_EQ(CallGlobal(target.system, "Twice", 4), 10);
  kvlOBJ_REF global;
  ASSERT_FALSE(target.system.MakeObj(nullptr, target.system.GetGlobalClass(), global));
  kvlVAL arg, result;
  arg.SetInt(1);
  ASSERT_FALSE(global->CallFunctionByHash(kvlNameHash("Name"), 1, &arg, &result)) << kvlGetNativeError().message.CStr();
  EXPECT_STREQ(result.GetString().CStr(), "Angry");
}

// Members of the built-in generic classes used by a module are referenced
// with their class's parameter in scope: the file keeps every index valid.
TEST_F(KvlbLinker, ReferencesToGenericClassMembersSurviveTheFile) {
  kvlbLIVE source;
  kvlbTEST_LOADER generic{&source.system};
  ASSERT_TRUE(generic.Compile("lists", "func Fill(n : int) : int\n  var a = new array<int>\n"
                                       "  for var i = 1 to n\n    a.Add(i)\n  end\n  return a.Get(0) + a.Count()\nend\n"));
  const kvlMODULE_IMAGE &image = *generic.GetCompiledImages()[0];
  bool classParam = false;
  for (const kvlIMAGE_TYPE &t : image.types) {
    if (t.tag == kvlIMAGE_TYPE_SIGNATURE) {
      EXPECT_GE(t.a, 0);
    }
    for (int32_t a : t.args) EXPECT_GE(a, 0) << "tag " << t.tag;
    classParam = classParam || (t.tag == kvlIMAGE_TYPE_GENERIC_PARAM && t.a == 1);
  }
  EXPECT_TRUE(classParam);
  FILE_SET files(generic.GetCompiledImages());
  kvlbLIVE target;
  target.system.CreateContext(1024, true);
  kvlLINKER linker(files.images, &target.system);
  ASSERT_TRUE(linker.Link()) << linker.GetError().CStr();
  EXPECT_EQ(CallGlobal(target.system, "Fill", 3), 4);
}

}  // namespace
