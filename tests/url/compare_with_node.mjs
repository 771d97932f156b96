// Checks the shared URL case table against Node's URL class, so the table states what a
// browser-grade parser does and the C++ test holds our parser to it.
import { readFileSync } from 'node:fs';

const cases = JSON.parse(readFileSync(process.argv[2], 'utf8'));
const fields = ['hostname', 'port', 'username', 'password', 'pathname', 'search', 'hash'];
let failures = 0;
for (const c of cases) {
  let url = null;
  try {
    url = new URL(c.input);
  } catch {
    url = null;
  }
  const problems = [];
  if (c.href === null) {
    if (url !== null) problems.push(`expected failure, Node gives ${url.href}`);
  } else if (url === null) {
    problems.push('Node refuses it');
  } else {
    if (url.href !== c.href) problems.push(`href ${JSON.stringify(url.href)}`);
    for (const f of fields) {
      if (f in c && url[f] !== c[f]) problems.push(`${f} ${JSON.stringify(url[f])}`);
    }
  }
  if (problems.length) {
    failures++;
    console.error(`${JSON.stringify(c.input)}: ${problems.join(', ')}`);
  }
}
console.log(`${cases.length} cases, ${failures} differ from Node`);
process.exit(failures ? 1 : 0);
