#pragma once
// Printed documents: PDF builders on one branded frame. available() says whether PDF output works.
#include "pdfs/documents.h"
#include "pdfs/frame.h"
#include "pdfs/payslips.h"
#include "pdfs/statement_of_account.h"
#include "pdfs/statements.h"
#include "pdfs/writer.h"
