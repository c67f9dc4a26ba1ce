// The scope records travel between the preview window and the scope widget through queued
// signals, which copy them as Qt meta-types.
#pragma once

#include <QMetaType>

#include "core/scope/raw_scope_data.h"
#include "core/scope/scope_data.h"

Q_DECLARE_METATYPE(quorvex::core::ScopeData)
Q_DECLARE_METATYPE(quorvex::core::RawScopeData)
