/* The MAT-file library, loaded when it is first used (on_demand.h): a qsim run that reads and
 * writes no MAT-file never loads it and the dozens of libraries it needs. A libmatio function
 * that qsim starts to use needs its forwarder here (the link fails without one); each answers
 * libmatio's own failure value (NULL, -1, 0) when the library cannot be loaded. */
#include <matio.h>

#include "on_demand.h"

ON_DEMAND_LIBRARY(matio, QUILLET_MATIO_SONAME, "the MAT-file library");

ON_DEMAND_FORWARD(matio, mat_t *, Mat_Open, (const char *matname, int mode), (matname, mode), NULL)
ON_DEMAND_FORWARD(matio, mat_t *, Mat_CreateVer,
                  (const char *matname, const char *hdr_str, enum mat_ft ver),
                  (matname, hdr_str, ver), NULL)
ON_DEMAND_FORWARD(matio, int, Mat_Close, (mat_t * mat), (mat), -1)
ON_DEMAND_FORWARD(matio, size_t, Mat_SizeOf, (enum matio_types data_type), (data_type), 0)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarCreate,
                  (const char *name, enum matio_classes class_type, enum matio_types data_type,
                   int rank, size_t *dims, void *data, int opt),
                  (name, class_type, data_type, rank, dims, data, opt), NULL)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarCreateStruct,
                  (const char *name, int rank, size_t *dims, const char **fields, unsigned nfields),
                  (name, rank, dims, fields, nfields), NULL)
ON_DEMAND_FORWARD_VOID(matio, Mat_VarFree, (matvar_t * matvar), (matvar))
ON_DEMAND_FORWARD(matio, unsigned, Mat_VarGetNumberOfFields, (matvar_t * matvar), (matvar), 0)
ON_DEMAND_FORWARD(matio, char *const *, Mat_VarGetStructFieldnames, (const matvar_t *matvar),
                  (matvar), NULL)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarGetStructFieldByIndex,
                  (matvar_t * matvar, size_t field_index, size_t index),
                  (matvar, field_index, index), NULL)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarGetStructFieldByName,
                  (matvar_t * matvar, const char *field_name, size_t index),
                  (matvar, field_name, index), NULL)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarRead, (mat_t * mat, const char *name), (mat, name),
                  NULL)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarSetStructFieldByIndex,
                  (matvar_t * matvar, size_t field_index, size_t index, matvar_t *field),
                  (matvar, field_index, index, field), NULL)
ON_DEMAND_FORWARD(matio, matvar_t *, Mat_VarSetStructFieldByName,
                  (matvar_t * matvar, const char *field_name, size_t index, matvar_t *field),
                  (matvar, field_name, index, field), NULL)
ON_DEMAND_FORWARD(matio, int, Mat_VarWrite,
                  (mat_t * mat, matvar_t *matvar, enum matio_compression compress),
                  (mat, matvar, compress), -1)
