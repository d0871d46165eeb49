// The command list builder, the emitter of one tag's commands and the
// dependency lists of descriptions.
#include "engine/resources/loading/cmdlist/res_load_cmd_builder.h"

#include <cstring>

#include "common/ap/log/ap_log.h"
#include "common/ap/paths/ap_path.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_array_serialization.h"
#include "common/ds/ds_list_util.h"
#include "engine/fio/fs/fio_filesystem.h"
#include "engine/resources/loading/paths/res_project_paths.h"
#include "engine/resources/loading/res_resource_header.h"
#include "engine/resources/loading/rules/res_loading_rules.h"

namespace {


class DEFAULT_RESOLVER : public resTAG_RESOLVER {
public:
  void Resolve(dsSTRING &path, const dsSTRING_REF &tagName) override {
    path = resResolveForLoading(tagName, nullptr, false);
  }
};

// The text after the last '.' that follows the last separator.
dsSTRING ExtensionOf(const dsSTRING_REF &path) {
  const char *text = path.CStr();
  int32_t n = path.Length();
  for (int32_t i = n - 1; i >= 0; --i) {
    if (text[i] == '/' || text[i] == '\\') break;
    if (text[i] == '.') return dsSTRING(text + i + 1, n - i - 1);
  }
  return dsSTRING();
}

void AppendCommand(resLOAD_CMD_LIST &list, int32_t opcode, std::initializer_list<resLOAD_CMD_ARG> args,
                   const dsARRAY<int32_t> &parents) {
  resLOAD_CMD c;
  c.opcode = opcode;
  for (const resLOAD_CMD_ARG &a : args) c.args.Add(a);
  c.parents = parents;
  list.Add(static_cast<resLOAD_CMD &&>(c));
}

dsARRAY<int32_t> One(int32_t parent) {
  dsARRAY<int32_t> p;
  p.Add(parent);
  return p;
}

dsSTRING JsonText(const dsJSON &value) {
  dsSTRING text;
  dsJSON::Dump(value, text, false, 0);
  return text;
}

// The commands of a description: its dependencies, one after the other,
// between a LOAD_PRE and a LOAD_POST.
int32_t EmitDescription(resLOAD_CMD_BUILD_CONTEXT &context, const dsSTRING &tag, const dsSTRING &path,
                        const dsSTRING &tagExt, int32_t step, int32_t parent, const dsSTRID &argument) {
  apSTREAM *file = fioGetFileSystem()->OpenFile(path, apSTREAM_READ);
  if (!file) {
    apLOG(apLOG_LEVEL_ERROR, "res/loading/lsa", "Can't preload %s (%s) file not found", tag.CStr(), path.CStr());
    return -1;
  }
  resRESOURCE header = resReadHeader(file);
  dsARRAY<dsSTRING> dependencies;
  resGetDependencies(header, dependencies, file);
  file->Release();
  resOrderDependencies(dependencies);

  resLOAD_CMD_LIST &list = *context.list;
  AppendCommand(list, resLOAD_PRE, {resLOAD_CMD_ARG::Text(tag.CStr())}, One(parent));
  int32_t pre = list.Length() - 1;
  int32_t last = pre;
  // While the dependencies are emitted, the description's own folder stands
  // as an alias of its extension, so that names relative to it resolve.
  dsSTRING alias = dsPathNormalize(path);
  dsPathRemoveTrailingSlash(alias);
  resALIAS_TABLE &aliases = resPROJECT_PATHS::Get().aliases;
  aliases.Add(alias, tagExt, false, false);
  bool any = false;
  for (const dsSTRING &dependency : dependencies) {
    dsJSON none;
    int32_t child = resEmitLoadCommands(context, dependency, step, last, argument, none);
    if (child != -1) {
      last = child;
      any = true;
    }
  }
  aliases.Remove(alias);
  if (!any) {
    list.RemoveAt(pre);
    return -1;
  }
  AppendCommand(list, resLOAD_POST, {resLOAD_CMD_ARG::Text(tag.CStr())}, One(last));
  return list.Length() - 1;
}

}  // namespace

resTAG_RESOLVER *resDefaultTagResolver() { return new DEFAULT_RESOLVER; }

bool resGetDependencies(const resRESOURCE &header, dsARRAY<dsSTRING> &out, apSTREAM *stream) {
  out.Clear();
  if (header.type == "lsa") {
    for (const resRESOURCE_LINK &link : header.links) out.Add(link.tag);
  } else if (header.type == "dsc" && header.toolVersion == 1) {
    for (const resRESOURCE_LINK &link : header.links)
      if (link.tag.StartsWithAt("<scene>", false, 0) || link.tag.StartsWithAt("<tpl>", false, 0)) out.Add(link.tag);
  } else if (header.type == "dsc") {
    // The body stores the tags as a string array in the value serializers'
    // form; counts are checked against the stream by the reader.
    const bool hadError = stream && stream->HasError();
    if (stream && !hadError) dsGetArraySerializer<dsSTRING>()->Read(&out, *stream, nullptr);
    if (!stream || hadError || stream->HasError()) {
      out.Clear();
      apLOG(apLOG_LEVEL_ERROR, "res/loading", "The dependency list of a stored description cannot be read");
      return false;
    }
  }
  return true;
}

void resOrderDependencies(dsARRAY<dsSTRING> &list) {
  for (const char *suffix : {"lg_data", "lg", "geom_dbg", "lg_update"}) dsMoveToFrontBySuffix(list, suffix);
}

int32_t resEmitLoadCommands(resLOAD_CMD_BUILD_CONTEXT &context, const dsSTRING_REF &tagName, int32_t step,
                            int32_t parent, const dsSTRID &argument, dsJSON &params) {
  dsSTRING tag(tagName.CStr(), tagName.Length());
  dsSTRING path;
  context.resolver->Resolve(path, tag);
  dsSTRING tagExt = ExtensionOf(tag);
  dsSTRING pathExt = ExtensionOf(path);
  int32_t result = -1;

  dsSTRING_INT_KEY key{path, step};
  if (context.emitted.Find(key)) {
    params.Reset();
    return -1;
  }
  context.emitted.AddNew(key, 1);

  if (pathExt != "dsc") {
    resRULE_MATCHES matches;
    context.rules->FindRulesForTag(tag, matches);
    if (matches.count > 0) {
      const resRULE_MATCH &match = matches.matches[0];
      dsSTRID loaders[resRULE_MAX_LOADERS + 1];
      int32_t count = 0;
      for (int32_t i = 0; i < match.loaderCount; ++i) loaders[count++] = match.loaders[i];
      // The rules refuse a fifth loader when they are read; the guard keeps
      // a hand-made match from writing past the list.
      if (match.useDefaultLoader && count < resRULE_MAX_LOADERS) loaders[count++] = dsStrIdFromCStr(tagExt.CStr());
      resLOAD_CMD_LIST &list = *context.list;
      for (int32_t i = 0; i < count; ++i) {
        resLOAD_CMD c;
        c.opcode = resLOAD_TAG;
        c.args.Add(resLOAD_CMD_ARG::Text(tag.CStr()));
        c.args.Add(resLOAD_CMD_ARG::Text(loaders[i]));
        if (context.emitArguments) {
          c.args.Add(resLOAD_CMD_ARG::Text(argument));
          if (!params.IsNull()) c.args.Add(resLOAD_CMD_ARG::Text(JsonText(params).CStr()));
        }
        c.parents.Add(parent);
        list.Add(static_cast<resLOAD_CMD &&>(c));
        parent = list.Length() - 1;
        result = parent;
      }
    }
  } else {
    result = EmitDescription(context, tag, path, tagExt, step, parent, argument);
  }
  params.Reset();
  return result;
}

void resBuildLoadCmdList(resLOAD_CMD_LIST &list, const resLOADING_RULES &rules,
                         const dsARRAY<resLOAD_REQUEST> &requests, bool emitArguments, resTAG_RESOLVER *resolver) {
  resLOAD_CMD_BUILD_CONTEXT context;
  if (resolver) resolver->AddRef();
  else resolver = resDefaultTagResolver();
  context.resolver = resolver;
  context.rules = &rules;
  context.emitArguments = emitArguments;
  context.list = &list;

  list.Free();
  AppendCommand(list, resLOAD_START, {}, dsARRAY<int32_t>());
  int32_t parent = 0;
  int32_t r = 0;
  dsARRAY<resFUNCTION_CALL> functions;
  for (int32_t s = 0; s < rules.steps.Length(); ++s) {
    dsARRAY<int32_t> collected;
    for (; r < requests.Length() && requests[r].step <= s; ++r) {
      const resLOAD_REQUEST &request = requests[r];
      resRULE_MATCHES matches;
      rules.FindRulesForTag(request.tagName, matches);
      dsSTRID argument = dsStrIdFromCStr(request.argument.CStr());
      for (int32_t m = 0; m < matches.count; ++m) {
        dsJSON params = request.params;
        int32_t emitted = resEmitLoadCommands(context, request.tagName, s, parent, argument, params);
        if (emitted != -1) collected.Add(emitted);
      }
    }
    const char *stepName = rules.steps[s].CStr();
    AppendCommand(list, resLOAD_SYNC, {resLOAD_CMD_ARG::Text(dsSTRING::Format("%s load", stepName).CStr())},
                  collected.Length() > 0 ? collected : One(parent));
    parent = list.Length() - 1;

    rules.GetFunctionsForStep(s, functions);
    if (functions.Length() == 0) continue;
    dsARRAY<int32_t> calls;
    for (const resFUNCTION_CALL &f : functions) {
      AppendCommand(list, resLOAD_EXEC_FUNC,
                    {resLOAD_CMD_ARG::Text(f.name), resLOAD_CMD_ARG::Text(JsonText(f.params).CStr())},
                    One(calls.Length() > 0 ? calls.Back() : parent));
      calls.Add(list.Length() - 1);
    }
    AppendCommand(list, resLOAD_SYNC, {resLOAD_CMD_ARG::Text(dsSTRING::Format("%s functions", stepName).CStr())},
                  calls);
    parent = list.Length() - 1;
  }
  AppendCommand(list, resLOAD_END, {}, One(parent));
  resolver->Release();
}
