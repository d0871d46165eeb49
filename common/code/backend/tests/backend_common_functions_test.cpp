// Sha1Hex and NoOperation: their signature checks, their binding by the
// common step, and calls through the global class as scripts make them.
#include "backend/tests/backend_test_scripts.h"

#include <string>
#include <vector>

#include "backend/backend_common_functions.h"

namespace {

bool HasText(const dsSTRING &text, const char *part) { return std::string(text.CStr()).find(part) != std::string::npos; }

class BackendCommonFunctionsTest : public BackendScriptFixture {
protected:
  // A declaration of the given result and argument types (kind numbers:
  // 1 void, 3 int, 6 string).
  static kvlFUNC_DECL *MakeDecl(const char *name, int32_t result, std::vector<int32_t> args) {
    auto type = [](int32_t kind) {
      kvlTYPE_INFO t;
      if (kind == kvlTYPE_VOID) t.InitVoid();
      if (kind == kvlTYPE_INT) t.InitInt();
      if (kind == kvlTYPE_STRING) t.InitString();
      return t;
    };
    kvlFUNC_DECL *decl = new kvlFUNC_DECL(dsStrIdFromCStr(name));
    for (int32_t kind : args) decl->AddArgument("a", type(kind));
    decl->SetReturnType(type(result));
    return decl;
  }

  // Declares the function on the global class; committing it runs the
  // global-function callbacks, which bind it.
  kvlNATIVE_FUNCTION *Declare(const char *name, int32_t result, std::vector<int32_t> args) {
    kvlNATIVE_FUNCTION *fn = nullptr;
    sys->GetGlobalClass()->AddNativeFunction(name, kvlNameHash(name), &fn);
    fn->SetDecl(MakeDecl(name, result, std::move(args)));
    sys->AddPendingFunction(kvlNameHash(name), fn, sys->GetPendingModule("test"));
    sys->CommitLinked();
    return fn;
  }

  // Calls the global function as a script does; true when an error was raised.
  bool Call(const char *name, int32_t argc, kvlVAL *args, kvlVAL *result) {
    kvlCONTEXT *context = sys->GetMainContext();
    kvlCLASS *global = sys->GetGlobalClass();
    const int32_t index = global->FindMemberByHash(kvlNameHash(name));
    EXPECT_GE(index, 0) << name;
    return global->CallFunction(context, context->GetGlobalObject().Get(), index, argc, args, result);
  }
};

TEST_F(BackendCommonFunctionsTest, SignatureChecksReportTheFirstDifference) {
  const struct {
    bool (*check)(kvlFUNC_SIGNATURE &);
    int32_t result;
    std::vector<int32_t> args;
    const char *report;  // null: the declaration matches
  } cases[] = {
      {kvlFuncSignatureCheckKvlString1String, kvlTYPE_STRING, {kvlTYPE_STRING}, nullptr},
      {kvlFuncSignatureCheckKvlString1String, kvlTYPE_INT, {kvlTYPE_STRING}, "C++ = kvlSTRING"},
      {kvlFuncSignatureCheckKvlString1String, kvlTYPE_VOID, {kvlTYPE_STRING}, "C++ = kvlSTRING"},
      {kvlFuncSignatureCheckKvlString1String, kvlTYPE_STRING, {kvlTYPE_INT}, "C++ = dsSTRING"},
      // The count is checked first: the wrong argument type is not reached.
      {kvlFuncSignatureCheckKvlString1String, kvlTYPE_INT, {kvlTYPE_INT, kvlTYPE_INT}, "C++ - 1, KVL - 2"},
      {kvlFuncSignatureCheckKvlString1String, kvlTYPE_STRING, {}, "C++ - 1, KVL - 0"},
      {kvlFuncSignatureCheckVoid0, kvlTYPE_VOID, {}, nullptr},
      {kvlFuncSignatureCheckVoid0, kvlTYPE_INT, {}, "C++ = void"},
      {kvlFuncSignatureCheckVoid0, kvlTYPE_VOID, {kvlTYPE_INT}, "C++ - 0, KVL - 1"},
  };
  for (const auto &c : cases) {
    kvlNATIVE_FUNCTION function(sys->GetGlobalClass());
    function.SetDecl(MakeDecl("F", c.result, c.args));
    kvlClearNativeError();
    const std::string name = function.GetDeclText().CStr();
    EXPECT_EQ(c.check(function), c.report != nullptr) << name;
    if (c.report) {
      EXPECT_EQ(kvlGetNativeError().code, kvlERROR_SIGNATURE_MISMATCH) << name;
      EXPECT_TRUE(HasText(kvlGetNativeError().message, c.report)) << name << ": " << kvlGetNativeError().message.CStr();
    }
    kvlClearNativeError();
  }
}

TEST_F(BackendCommonFunctionsTest, Sha1HexGivesTheDigestAndRefusesOtherArguments) {
  kvlNATIVE_FUNCTION *fn = Declare("Sha1Hex", kvlTYPE_STRING, {kvlTYPE_STRING});
  EXPECT_EQ(fn->thunk, backendSha1HexThunk);

  const struct {
    const char *text;
    const char *digest;
  } vectors[] = {
      {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
  };
  for (const auto &v : vectors) {
    kvlVAL arg;
    arg.SetString(v.text);
    kvlVAL result;
    ASSERT_FALSE(Call("Sha1Hex", 1, &arg, &result)) << v.text;
    ASSERT_EQ(result.GetTag(), kvlVAL_STRING);
    EXPECT_STREQ(result.GetString().CStr(), v.digest);
  }

  kvlVAL args[2];
  args[0].SetString("abc");
  args[1].SetString("abc");
  for (int32_t count : {0, 2}) {
    kvlVAL result;
    EXPECT_TRUE(Call("Sha1Hex", count, args, &result)) << count;
    EXPECT_TRUE(HasText(kvlGetNativeError().message, "Arguments count mismatch while calling function __global.Sha1Hex"));
    EXPECT_TRUE(HasText(kvlGetNativeError().message, ("Arguments provided " + std::to_string(count) + ", expected 1").c_str()));
    EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);
  }

  // A native caller handing over a number gets an error, not its bytes read
  // as a string.
  kvlVAL number;
  number.SetInt(5);
  kvlVAL result;
  EXPECT_TRUE(Call("Sha1Hex", 1, &number, &result));
  EXPECT_TRUE(HasText(kvlGetNativeError().message, "Sha1Hex: the argument is int, not a string"));
  EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);
}

TEST_F(BackendCommonFunctionsTest, NoOperationDoesNothingAndRefusesArguments) {
  kvlNATIVE_FUNCTION *fn = Declare("NoOperation", kvlTYPE_VOID, {});
  EXPECT_EQ(fn->thunk, backendNoOperationThunk);

  // A pending error from earlier work is cleared by the call.
  kvlSetNativeError(kvlERROR_RUNTIME, "left over");
  kvlVAL result;
  EXPECT_FALSE(Call("NoOperation", 0, nullptr, &result));
  EXPECT_EQ(kvlGetNativeError().code, kvlERROR_NONE);
  EXPECT_EQ(result.GetTag(), kvlVAL_INVALID);

  kvlVAL arg;
  arg.SetInt(1);
  EXPECT_TRUE(Call("NoOperation", 1, &arg, &result));
  EXPECT_TRUE(HasText(kvlGetNativeError().message, "Arguments count mismatch while calling function __global.NoOperation"));
  EXPECT_TRUE(HasText(kvlGetNativeError().message, "Arguments provided 1, expected 0"));
}

TEST_F(BackendCommonFunctionsTest, DeclarationsLoadedFirstAreBoundDuringTheStepAndMismatchesAreReported) {
  sys->RemoveGlobalObjectCallback(backendSHA1_HEX_HASH);
  sys->RemoveGlobalObjectCallback(backendNO_OPERATION_HASH);
  kvlNATIVE_FUNCTION *sha1 = Declare("Sha1Hex", kvlTYPE_STRING, {kvlTYPE_STRING});
  kvlNATIVE_FUNCTION *noop = Declare("NoOperation", kvlTYPE_INT, {});
  EXPECT_EQ(sha1->thunk, nullptr);
  EXPECT_EQ(noop->thunk, nullptr);
  ASSERT_TRUE(backendCommonInit());
  EXPECT_EQ(sha1->thunk, backendSha1HexThunk);
  // Declared with a result the native does not give: the binding names the
  // difference (the runtime keeps such a thunk bound and only reports it).
  bool reported = false;
  for (const std::string &text : Logged("kvl/errors"))
    reported |= text.find("Return type mismatch while binding function '__global.NoOperation") != std::string::npos &&
                text.find("C++ = void") != std::string::npos;
  EXPECT_TRUE(reported);
}

}  // namespace
