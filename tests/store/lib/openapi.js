'use strict';
// Checks the store's answers against the hosted service's own OpenAPI description of the
// contents and blob operations.
const fs = require('node:fs');
const path = require('node:path');
const assert = require('node:assert/strict');
const Ajv = require('ajv');
const addFormats = require('ajv-formats');

const DOCUMENT_PATH = path.resolve(__dirname, '../reference/contents-api.openapi.json');
const DOCUMENT_ID = 'contents-api';

function documentPath() {
  return process.env.PLOTNIX_OPENAPI_FILE || DOCUMENT_PATH;
}

// The document's oneOf branches overlap: both error schemas of the 409 answer accept any
// object, so no answer could satisfy "exactly one". Checking with anyOf keeps every branch's
// own rules and tolerates the overlap.
function oneOfToAnyOf(node) {
  if (Array.isArray(node)) return node.map(oneOfToAnyOf);
  if (node === null || typeof node !== 'object') return node;
  const copy = {};
  for (const [key, value] of Object.entries(node)) {
    copy[key === 'oneOf' ? 'anyOf' : key] = oneOfToAnyOf(value);
  }
  return copy;
}

function loadDocument() {
  return oneOfToAnyOf(JSON.parse(fs.readFileSync(documentPath(), 'utf8')));
}

const openapi = loadDocument();
// strict: false lets OpenAPI-only keywords (example, discriminator, x-...) pass unread;
// ajv reads OpenAPI's nullable itself.
const ajv = new Ajv({ strict: false, allErrors: true });
addFormats(ajv);
ajv.addSchema(openapi, DOCUMENT_ID);

function pointerEscape(segment) {
  return segment.replace(/~/g, '~0').replace(/\//g, '~1');
}

function resolveRef(node) {
  while (node && node.$ref) {
    const segments = node.$ref.replace(/^#\//, '').split('/')
      .map((s) => s.replace(/~1/g, '/').replace(/~0/g, '~'));
    node = segments.reduce((current, key) => current[key], openapi);
  }
  return node;
}

/**
 * The JSON-pointer reference of the body schema the document gives for one answer of one
 * operation, or null when that answer has no body. Throws when the status is not described.
 */
function responseSchemaRef(method, pathTemplate, status) {
  const operation = openapi.paths[pathTemplate]?.[method.toLowerCase()];
  if (!operation) throw new Error(`no operation ${method} ${pathTemplate} in the document`);
  const response = resolveRef(operation.responses[String(status)]);
  if (!response) throw new Error(`${method} ${pathTemplate} has no ${status} answer in the document`);
  const media = response.content?.['application/json'];
  if (!media) return null;
  let pointer = `#/paths/${pointerEscape(pathTemplate)}/${method.toLowerCase()}`
    + `/responses/${status}`;
  const raw = operation.responses[String(status)];
  if (raw.$ref) pointer = raw.$ref;
  return `${DOCUMENT_ID}${pointer}/content/application~1json/schema`;
}

function validate(schemaRef, body, label) {
  const check = ajv.getSchema(schemaRef);
  if (!check) throw new Error(`schema ${schemaRef} not found`);
  const valid = check(body);
  assert.ok(valid, `${label} does not match ${schemaRef}:\n`
    + `${ajv.errorsText(check.errors, { separator: '\n' })}\nbody: ${JSON.stringify(body)}`);
}

/** Asserts that an answer (status and parsed body) is one the document describes. */
function assertMatchesOperation(method, pathTemplate, answer) {
  const ref = responseSchemaRef(method, pathTemplate, answer.status);
  const label = `${method} ${pathTemplate} ${answer.status}`;
  if (ref === null) {
    assert.equal(answer.text, '', `${label} must have no body`);
    return;
  }
  assert.notEqual(answer.json, undefined, `${label} body is not JSON: ${answer.text}`);
  validate(ref, answer.json, label);
}

/** Asserts a body against one of the document's named schemas (e.g. "basic-error"). */
function assertMatchesSchema(name, body) {
  validate(`${DOCUMENT_ID}#/components/schemas/${name}`, body, name);
}

const CONTENTS = '/repos/{owner}/{repo}/contents/{path}';
const BLOBS = '/repos/{owner}/{repo}/git/blobs/{file_sha}';

module.exports = { assertMatchesOperation, assertMatchesSchema, CONTENTS, BLOBS };
