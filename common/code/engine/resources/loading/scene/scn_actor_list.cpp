// The scene-actor list's description record: a field table of the two
// record lists (one name column each) and the document's text.
#include "engine/resources/loading/scene/scn_actor_list.h"

#include <cstddef>

#include "common/ap/log/ap_log.h"
#include "common/ap/ps/ps_loader.h"
#include "common/ap/streams/ap_stream.h"
#include "common/ds/ds_array_serialization.h"
#include "common/ds/ds_desc_field_table.h"
#include "engine/resources/loading/registry/res_loader.h"

namespace {

scnSCENE_ACTOR_LIST *gList = nullptr;

class NAME_RECORD final : public dsRECORD_SERIALIZER {
public:
  bool IsSet(const void *) const override { return true; }
  void Write(const void *v, apSTREAM &s, void *c = nullptr) const override {
    members[0].serializer->Write(static_cast<const uint8_t *>(v) + members[0].offset, s, c);
  }
  void Read(void *v, apSTREAM &s, void *c = nullptr) const override {
    members[0].serializer->Read(static_cast<uint8_t *>(v) + members[0].offset, s, c);
  }
};

struct SERIALIZERS {
  dsRECORD_MEMBER member{dsGetValueSerializer<dsSTRING>(), static_cast<int32_t>(offsetof(scnACTOR_RECORD, name)), -1};
  NAME_RECORD record;
  dsTYPED_ARRAY_SERIALIZER<scnACTOR_RECORD> array{&record};
  dsDESC_FIELD_TABLE table;
  SERIALIZERS() {
    record.members = &member;
    record.memberCount = 1;
    table.AddField(&array, static_cast<int32_t>(offsetof(scnSCENE_ACTOR_LIST, actors)));
    table.AddField(&array, static_cast<int32_t>(offsetof(scnSCENE_ACTOR_LIST, named)));
    table.AddField(dsGetValueSerializer<dsSTRING>(), static_cast<int32_t>(offsetof(scnSCENE_ACTOR_LIST, document)));
    dsDescFinalizeFields(table);
  }
};

const SERIALIZERS &Serializers() {
  static const SERIALIZERS *s = new SERIALIZERS();
  return *s;
}

void Attach(dsARRAY<scnACTOR_RECORD> &records, const psSECTION &document) {
  for (scnACTOR_RECORD &r : records) r.section = document.IsNull() ? psSECTION() : document.GetSection(r.name.CStr());
}

class SCENE_ACTORS_LOADER : public resLOADER {
public:
  int32_t Load(const resLOAD_CONTEXT &, apSTREAM *stream, resSERVICE_SET *) override {
    if (!gList) {
      lastErrorMessage = "no scene-actor list is installed";
      return 1;
    }
    if (!stream || !scnReadSceneActorList(*gList, *stream)) {
      lastErrorMessage = "the scene-actor list does not read";
      return 1;
    }
    return 0;
  }
};

}  // namespace

void scnSetSceneActorList(scnSCENE_ACTOR_LIST *list) { gList = list; }
scnSCENE_ACTOR_LIST *scnGetSceneActorList() { return gList; }

bool scnReadSceneActorList(scnSCENE_ACTOR_LIST &list, apSTREAM &stream) {
  scnSCENE_ACTOR_LIST read;
  Serializers().table.Read(&read, stream, nullptr);
  if (stream.HasError()) return false;
  psSECTION document;
  if (read.document.Length()) {
    dsSTRING error;
    if (!psParseAndReport(document, read.document, &error, dsARRAY<dsSTRING>(), nullptr)) document = psSECTION();
  }
  Attach(read.actors, document);
  Attach(read.named, document);
  read.document = dsSTRING();
  list = read;
  return true;
}

void scnWriteSceneActorList(const scnSCENE_ACTOR_LIST &list, apSTREAM &stream) {
  Serializers().table.Write(&list, stream, nullptr);
}

resLOADER *scnMakeSceneActorsLoader() { return new SCENE_ACTORS_LOADER; }
