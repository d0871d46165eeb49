// The diagnostic table, the diagnostic builder and the table's exports.
#include "kvl/compiler/diag/kvlc_diagnostics.h"

#include "common/ds/ds_json.h"
#include "common/ds/ds_text_buffer.h"

namespace {

// The table as shipped; kDefaults is never written, gRows holds the current
// levels. Codes and texts never change.
const kvlDIAG_DESC kDefaults[] = {
    {100, kvlDIAG_ERROR, "can't import module '{module_name}'"},
    {500, kvlDIAG_ERROR, "unexpected token '{token_description}', {context}"},
    {501, kvlDIAG_ERROR, "{context}"},
    {502, kvlDIAG_WARNING_2, "{context}"},
    {1010, kvlDIAG_ERROR, "class '{class_name}' is already declared"},
    {1011, kvlDIAG_ERROR, "{member_description} '{member_name}' already exists in class '{class_name}'"},
    {1012, kvlDIAG_ERROR, "{member_description} '{member_name}' already declared"},
    {1013, kvlDIAG_ERROR, "compile-time value expected"},
    {1050, kvlDIAG_ERROR, "var '{var_name}' type declaration expected"},
    {1051, kvlDIAG_ERROR, "expression '{token_description}' is not type identifier"},
    {1052, kvlDIAG_ERROR, "can't initialize iterator variable"},
    {1053, kvlDIAG_ERROR, "missing iterator variable name"},
    {1070, kvlDIAG_ERROR, "statement has no effect"},
    {1080, kvlDIAG_ERROR, "{feature} not implemented"},
    {1100, kvlDIAG_ERROR, "an unapplied attribute '{attr_name}' found"},
    {1101, kvlDIAG_ERROR, "can't apply attribute '{attr_name}' to {context} declaration"},
    {1102, kvlDIAG_ERROR, "can't apply attribute '{attr_name}' to {context} declaration, because {additional_info}"},
    {1103, kvlDIAG_ERROR, "can't call function '{func_name}' marked as [{attr_name}]"},
    {1105, kvlDIAG_ERROR, "can't use function in expression, '{func_name}' marked as [{attr_name}]"},
    {2000, kvlDIAG_ERROR, "can't find class '{class_name}'"},
    {2001, kvlDIAG_ERROR, "cyclic dependency found: {error_description}"},
    {2003, kvlDIAG_ERROR, "error in class '{class_name}': only actor class can have properties"},
    {2004, kvlDIAG_ERROR, "can't inherit property '{class_name}' from non property class '{class_parent_name}'"},
    {2005, kvlDIAG_ERROR, "missing parent property for property '{class_name}, should be '{base_prop_name}'"},
    {2010, kvlDIAG_ERROR, "missing value of constant '{cur_name}.{cnst_name}'"},
    {2011, kvlDIAG_ERROR, "no type declaration for var '{var_name}'"},
    {2012, kvlDIAG_ERROR, "can't deduce var '{var_name}' type from value"},
    {2013, kvlDIAG_ERROR, "type '{type_name}' is unknown"},
    {2014, kvlDIAG_ERROR, "wrong var '{var_name}' type '{type_name}'"},
    {2020, kvlDIAG_ERROR, "function '{func_name}' must return value of type '{type_name}'"},
    {2022, kvlDIAG_ERROR, "event '{class_name}.{func_name}' can't have non-void return value, but has '{return_type_name}'"},
    {2023, kvlDIAG_ERROR, "can't convert expression with type '{original_type_name}' to type '{dest_type_name}'"},
    {2024, kvlDIAG_WARNING_2, "redundant casting value of type '{original_type_name}' to type '{dest_type_name}'"},
    {2025, kvlDIAG_ERROR, "can't convert type '{original_type_name}' to '{dest_type_name}' via reference conversion"},
    {2026, kvlDIAG_WARNING_2, "given expression of type '{type1_name}' is never of '{type2_name}' type"},
    {2027, kvlDIAG_ERROR, "'{type}' must be iterable"},
    {2030, kvlDIAG_ERROR, "function '{class_name}.{func_name}' can't be overridden, because there is no base class"},
    {2031, kvlDIAG_ERROR, "function '{class_name}.{func_name}' can't be overridden, no such function in base classes"},
    {2032, kvlDIAG_ERROR, "function '{class_name}.{func_name}' can't be overridden, mismatched signature"},
    {2033, kvlDIAG_ERROR, "can't create event handler on event '{event_name}', no event declaration"},
    {2034, kvlDIAG_ERROR, "can't create event handler on event '{event_name}', mismatched signatures"},
    {2035, kvlDIAG_ERROR, "variable '{var_name}' already exists in function"},
    {2036, kvlDIAG_ERROR, "argument '{arg_name}' already exists in function"},
    {2037, kvlDIAG_WARNING_2, "{what} '{var_name}' already exists in {where} - it will be overlayed in current scope"},
    {2040, kvlDIAG_ERROR, "class '{class_name}' constructor can't have any arguments"},
    {2041, kvlDIAG_ERROR, "class '{class_name}' constructor can't have any return type, but '{type_name}' is set"},
    {2042, kvlDIAG_ERROR, "call parent class constructor expression is available only in constructor and only as first statement"},
    {2043, kvlDIAG_ERROR, "can't call parent class constructor cause there is no parent class for class {class_name}"},
    {2044, kvlDIAG_ERROR, "can't use keyword parent: no parent class for class '{class_name}'"},
    {2050, kvlDIAG_ERROR, "can't perform assigning, left operand must be lvalue"},
    {2052, kvlDIAG_ERROR, "only nullable type '{type_name}' can be used in 'as' operator"},
    {2053, kvlDIAG_ERROR, "function or delegate expected"},
    {2054, kvlDIAG_ERROR, "not enough arguments provided '{args_provided}' for function '{func_name}'"},
    {2055, kvlDIAG_ERROR, "too many arguments provided '{args_provided}' for function '{func_name}'"},
    {2056, kvlDIAG_ERROR, "left operand of operator '.' must be of object or class type"},
    {2057, kvlDIAG_ERROR, "can't find static member '{member_name}' in type '{type_name}'"},
    {2058, kvlDIAG_ERROR, "firing events allowed only from event's class declaration"},
    {2059, kvlDIAG_ERROR, "can't resolve identifier '{identifier}'"},
    {2061, kvlDIAG_ERROR, "can't construct variable of type {type_name}, {reason}"},
    {2062, kvlDIAG_ERROR, "can't apply binary operator '{operator}' to expressions of type '{type1_name}' and '{type2_name}'"},
    {2063, kvlDIAG_ERROR, "can't apply unary operator '{operator}' to expression of type '{type_name}'"},
    {2064, kvlDIAG_ERROR, "division by zero"},
    {2065, kvlDIAG_ERROR, "can't calculate remainder from division by zero"},
    {2066, kvlDIAG_ERROR, "unexpected event action '{action}'"},
    {2070, kvlDIAG_WARNING_2, "statement is not reachable"},
    {2071, kvlDIAG_WARNING_2, "condition is always {condition_val}"},
    {2072, kvlDIAG_WARNING_2, "result of type checking expression is always false ('{type1_name}' and '{type2_name}' are unrelated)"},
    {2073, kvlDIAG_WARNING_2, "result of type checking expression is always {expr_val} ('{type1_name}' {additional_info} '{type2_name}')"},
    {2080, kvlDIAG_ERROR, "invalid 'break'"},
    {2081, kvlDIAG_ERROR, "invalid 'continue'"},
    {2090, kvlDIAG_ERROR, "type '{type_name}' is not valid for global object declaration"},
    {2091, kvlDIAG_ERROR, "'this' may only be used inside a non-global member function"},
    {2100, kvlDIAG_ERROR, "generic type '{type_name}' is not specialized"},
    {2101, kvlDIAG_ERROR, "can't specialize expression of type '{type_name}', it's not generic"},
    {2102, kvlDIAG_ERROR, "can't specify expression it using identifier '{type_name}', type can't be used because of generic constraints : {context}"},
    {2110, kvlDIAG_ERROR, "can't use binding argument '{arg_name}' in complex expressions"},
    {2111, kvlDIAG_ERROR, "can't deduce binding signature"},
    {2112, kvlDIAG_ERROR, "can't match binding signature - {context}"},
    {2113, kvlDIAG_ERROR, "function call required in binding body"},
    {2114, kvlDIAG_ERROR, "bindings don't support calls with more than 16 arguments"},
    {2500, kvlDIAG_ERROR, "enum with not integer value types is invalid, use const instead"},
    {2501, kvlDIAG_ERROR, "no zero constant value found in enum class, required at least one"},
    {2601, kvlDIAG_WARNING_1, "used deprecated identifier '{attribute}'"},
    {2602, kvlDIAG_ERROR, "Clear(null) has no effect"},
    {2603, kvlDIAG_WARNING_2, "used deprecated property declaration, use 'native class' instead"},
    {3000, kvlDIAG_ERROR, "can't use type identifier '{type_name}' as r-value expression"},
    {4000, kvlDIAG_ERROR, "internal error: hash collision happened - '{str1}' and '{str2}'"},
};

constexpr int32_t kRowCount = int32_t(sizeof(kDefaults) / sizeof(kDefaults[0]));
static_assert(kRowCount == 87, "the diagnostic table has 87 rows");

struct ROWS {
  kvlDIAG_DESC rows[kRowCount];
  ROWS() {
    for (int32_t i = 0; i < kRowCount; ++i) rows[i] = kDefaults[i];
  }
};

ROWS &Rows() {
  static ROWS rows;
  return rows;
}

const char *const kLevelNames[] = {"KVL_OFF", "KVL_ERROR", "KVL_WARNING_0", "KVL_WARNING_1", "KVL_WARNING_2"};

bool IsWarning(kvlDIAG_LEVEL level) {
  return level == kvlDIAG_WARNING_0 || level == kvlDIAG_WARNING_1 || level == kvlDIAG_WARNING_2;
}

bool SetWarningLevel(int32_t code, kvlDIAG_LEVEL level) {
  kvlDIAG_DESC *row = kvlDiagFind(code);
  if (!row || !IsWarning(row->level)) return false;
  row->level = level;
  return true;
}

}  // namespace

const char *kvlDiagLevelName(uint32_t level) { return level < 5 ? kLevelNames[level] : ""; }

const kvlDIAG_DESC *kvlDiagTable() { return Rows().rows; }
int32_t kvlDiagTableCount() { return kRowCount; }

kvlDIAG_DESC *kvlDiagFind(int32_t code) {
  kvlDIAG_DESC *rows = Rows().rows;
  const int32_t n = kRowCount;
  if (n == 0) return nullptr;
  int32_t lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (rows[mid].code < code)
      lo = mid;
    else
      hi = mid;
  }
  if (rows[lo].code == code) return &rows[lo];
  if (rows[hi].code == code) return &rows[hi];
  return nullptr;
}

const kvlDIAG_LEVEL *kvlDiagWarningLevel(int32_t code) {
  const kvlDIAG_DESC *row = kvlDiagFind(code);
  if (!row || row->level < kvlDIAG_WARNING_0 || row->level > kvlDIAG_WARNING_2) return nullptr;
  return &row->level;
}

void kvlDiagResetLevels() {
  for (int32_t i = 0; i < kRowCount; ++i) Rows().rows[i].level = kDefaults[i].level;
}

bool kvlDiagSetWarningOff(int32_t code) { return SetWarningLevel(code, kvlDIAG_OFF); }
bool kvlDiagSetWarningAsError(int32_t code) { return SetWarningLevel(code, kvlDIAG_ERROR); }

dsSTRING kvlDiagDumpText() {
  dsTEXT_BUFFER out(256);
  for (int32_t i = 0; i < kRowCount; ++i) {
    const kvlDIAG_DESC &r = Rows().rows[i];
    out.AppendFormat("code : %i    type : %s    desc : %s\n", int(r.code), kvlDiagLevelName(r.level), r.text);
  }
  return dsSTRING(out.CStr(), out.Length());
}

dsSTRING kvlDiagDumpCsv() {
  dsTEXT_BUFFER out(256);
  out.Append("code,type,desc\n");
  // No template holds a double quote, so the fields need no escaping.
  for (int32_t i = 0; i < kRowCount; ++i) {
    const kvlDIAG_DESC &r = Rows().rows[i];
    out.AppendFormat("%i,\"%s\",\"%s\"\n", int(r.code), kvlDiagLevelName(r.level), r.text);
  }
  return dsSTRING(out.CStr(), out.Length());
}

dsSTRING kvlDiagDumpJson() {
  dsJSON array = dsJSON::MakeArray();
  for (int32_t i = 0; i < kRowCount; ++i) {
    const kvlDIAG_DESC &r = Rows().rows[i];
    dsJSON row = dsJSON::MakeObject();
    row.Set("code", dsJSON::MakeInt(r.code));
    row.Set("type", dsJSON::MakeString(kvlDiagLevelName(r.level)));
    row.Set("desc", dsJSON::MakeString(r.text));
    array.Append(row);
  }
  dsSTRING text;
  dsJSON::Dump(array, text, true, 3);
  return text;
}

// Reporter

void kvlDIAG_REPORTER::Fail(const kvlDIAGNOSTICS_EVENT &event) {
  if (m_failed) return;  // the stage is already unwinding from its first error
  Notify(event);
  m_failed = true;
  m_failedEvent = event;
}

// Builder

kvlDIAGNOSTIC::kvlDIAGNOSTIC(kvlDIAG_REPORTER *reporter, int32_t code, kvlSOURCE_POS position)
    : m_reporter(reporter), m_position(position), m_desc(kvlDiagFind(code)), m_code(code) {
  if (m_desc && m_desc->text) m_message = m_desc->text;
}

kvlDIAGNOSTIC &kvlDIAGNOSTIC::Arg(const char *name, const char *text) {
  const dsSTRING key = dsSTRING::Format("{%s}", name);
  m_message.Replace(key.GetRef(), text ? text : "");
  return *this;
}

kvlDIAGNOSTIC &kvlDIAGNOSTIC::Arg(const char *name, int32_t value) {
  return Arg(name, dsSTRING::Format("%d", int(value)).CStr());
}

kvlDIAG_LEVEL kvlDIAGNOSTIC::Level() const {
  // A code missing from the table is a programming error of the site; it is
  // treated as an error so that the stage stops rather than going on wrongly.
  return m_desc ? m_desc->level : kvlDIAG_ERROR;
}

kvlDIAGNOSTICS_EVENT kvlDIAGNOSTIC::MakeEvent() const {
  kvlDIAGNOSTICS_EVENT e;
  e.position = m_position;
  e.level = Level();
  e.code = m_code;
  e.message = m_message;
  return e;
}

bool kvlDIAGNOSTIC::Report() {
  const kvlDIAG_LEVEL level = Level();
  if (level == kvlDIAG_OFF) return false;
  if (m_reporter && m_reporter->Failed()) return true;
  const kvlDIAGNOSTICS_EVENT e = MakeEvent();
  const bool fatal = level == kvlDIAG_ERROR ||
                     (level == kvlDIAG_WARNING_0 && m_reporter && m_reporter->warningsAsErrors &&
                      *m_reporter->warningsAsErrors);
  if (!m_reporter) return fatal;
  if (fatal) {
    m_reporter->Fail(e);
    return true;
  }
  m_reporter->Notify(e);
  return false;
}

bool kvlDIAGNOSTIC::Raise() {
  if (Level() == kvlDIAG_OFF) return false;
  if (m_reporter) m_reporter->Fail(MakeEvent());
  return true;
}
