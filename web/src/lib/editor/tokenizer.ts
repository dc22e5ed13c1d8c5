// The Monarch tokenizer of the language "raviviz": one state per diagram
// family, entered from the document's first line. It gives every line its
// first colouring; the semantic tokens paint over it when they arrive.
import type { languages } from 'monaco-editor';
import { familyEntries, type FamilyKey } from './families';

type Rule = languages.IMonarchLanguageRule;

/** An init directive between "%%" marks, coloured as script code. */
const directiveRule: Rule = [/^\s*%%(?={)/, { token: 'string', next: '@configDirective', nextEmbedded: 'javascript' }];

/** "%%" that no quote precedes and that does not sit inside a quoted call argument. */
export const commentRegex = /(?<!["'])%%(?![^"']*["']\)).*$/;
const commentRule: Rule = [commentRegex, 'comment'];

const identifier = /[A-Za-z][\w$]*/;
const identifierWithDash = /[A-Z_a-z-][\w$]*/;

/** A word of a family: block keyword, keyword, or the fallback. */
function wordRule(family: FamilyKey, pattern: RegExp, fallback = ''): Rule {
  return [
    pattern,
    {
      cases: {
        [`@${family}BlockKeywords`]: 'typeKeyword',
        [`@${family}Keywords`]: 'keyword',
        '@default': fallback,
      },
    },
  ];
}

const capitalised = (word: string) => word[0].toUpperCase() + word.slice(1);

/** Every family's lists as attributes named like `flowchartBlockKeywords`. */
function familyAttributes(): Record<string, string[]> {
  const attributes: Record<string, string[]> = {};
  for (const [key, family] of familyEntries) {
    for (const list of ['typeKeywords', 'blockKeywords', 'keywords'] as const) {
      attributes[`${key}${capitalised(list)}`] = [...family[list]];
    }
  }
  return attributes;
}

const familyStarts: [RegExp, FamilyKey][] = [
  [/^\s*gitGraph/, 'gitGraph'],
  [/^\s*info/, 'info'],
  [/^\s*pie/, 'pie'],
  [/^\s*(flowchart|flowchart-v2|graph)/, 'flowchart'],
  [/^\s*sequenceDiagram/, 'sequenceDiagram'],
  [/^\s*classDiagram(-v2)?/, 'classDiagram'],
  [/^\s*journey/, 'journey'],
  [/^\s*gantt/, 'gantt'],
  [/^\s*stateDiagram(-v2)?/, 'stateDiagram'],
  [/^\s*er(Diagram)?/, 'erDiagram'],
  [/^\s*requirement(Diagram)?/, 'requirementDiagram'],
  [/^\s*sankey-beta/, 'sankey'],
  [/^\s*(C4Context|C4Container|C4Component|C4Dynamic|C4Deployment)/, 'c4Diagram'],
];

export const ravivizTokenizer: languages.IMonarchLanguage = {
  ...familyAttributes(),
  ignoreCase: false,
  tokenizer: {
    root: [
      ...familyStarts.map(([pattern, state]): Rule => [pattern, { token: 'typeKeyword', next: `@${state}` }]),
      directiveRule,
      [/%%[^${].*$/, 'comment'],
    ],
    configDirective: [[/%%$/, { token: 'string', next: '@pop', nextEmbedded: '@pop' }]],
    c4Diagram: [
      directiveRule,
      [/(title|accDescription)(.*$)/, ['keyword', 'string']],
      [/\(/, { token: 'delimiter.bracket', next: '@c4DiagramParenthesis' }],
      wordRule('c4Diagram', identifierWithDash, 'variable'),
      commentRule,
    ],
    c4DiagramParenthesis: [
      [/,/, 'delimiter.bracket'],
      [/\)/, { token: 'delimiter.bracket', next: '@pop' }],
      [/[^),]/, 'string'],
    ],
    classDiagram: [
      directiveRule,
      [/(^\s*(?:title|accDescription))(\s+.*$)/, ['keyword', 'string']],
      [
        /(\*|<\|?|o|)(--|\.\.)(\*|\|?>|o|)([\t ]*[A-Za-z]+[\t ]*)(:)(.*?$)/,
        ['transition', 'transition', 'transition', 'variable', 'delimiter.bracket', 'string'],
      ],
      [/(?!class\s)([A-Za-z]+)(\s+[A-Za-z]+)/, ['type', 'variable']],
      [/(\*|<\|?|o)?(--|\.\.)(\*|\|?>|o)?/, 'transition'],
      [/^\s*class\s(?!.*{)/, 'keyword'],
      wordRule('classDiagram', identifier, 'variable'),
      commentRule,
      [/(<<)(.+?)(>>)/, ['delimiter.bracket', 'annotation', 'delimiter.bracket']],
      [/".*?"/, 'string'],
      [/:::/, 'transition'],
      [/:|\+|-|#|~|\*\s*$|\$\s*$|\(|\)|{|}/, 'delimiter.bracket'],
    ],
    erDiagram: [
      directiveRule,
      [/(title|accDescription)(.*$)/, ['keyword', 'string']],
      [/[|}][o|](--|\.\.)[o|][{|]/, 'transition'],
      [/".*?"/, 'string'],
      [/(:)(.*?$)/, ['delimiter.bracket', 'string']],
      [/[:{}]/, 'delimiter.bracket'],
      [/([A-Za-z]+)(\s+[A-Za-z]+)/, ['type', 'variable']],
      commentRule,
      [identifierWithDash, 'variable'],
    ],
    flowchart: [
      directiveRule,
      [/[ox]?(--+|==+)[ox]/, 'transition'],
      wordRule('flowchart', identifier, 'variable'),
      [/\|+.+?\|+/, 'string'],
      [/\[+(\\.+?[/\\]|\/.+?[/\\])]+/, 'string'],
      [/[>[]+[^[\]|]+?]+/, 'string'],
      [/{+.+?}+/, 'string'],
      [/\(+.+?\)+/, 'string'],
      [/-\.+->?/, 'transition'],
      [/(-[.-])([^>-][^-]+?)(-{3,}|-{2,}>|\.-+>)/, ['transition', 'string', 'transition']],
      [/(==+)([^=]+?)(={3,}|={2,}>)/, ['transition', 'string', 'transition']],
      [/<?(--+|==+)>|===+|---+/, 'transition'],
      [/:::/, 'transition'],
      [/[&;]/, 'delimiter.bracket'],
      [/".*?"/, 'string'],
      commentRule,
    ],
    gantt: [
      directiveRule,
      [/(title)(.*)/, ['keyword', 'string']],
      [/(section)(.*)/, ['typeKeyword', 'string']],
      [/^\s*([^\n:]*?)(:)/, ['string', 'delimiter.bracket']],
      wordRule('gantt', identifier),
      commentRule,
      [/:/, 'delimiter.bracket'],
    ],
    gitGraph: [
      directiveRule,
      [/option(?=s)/, { token: 'typeKeyword', next: '@optionsGitGraph' }],
      [/(accTitle|accDescr)(\s*:)(\s*[^\n\r]+$)/, ['keyword', 'delimiter.bracket', 'string']],
      [/(^\s*branch)(.*?)(\s+order)(:\s*)(\d+\s*$)/, ['keyword', 'variable', 'keyword', 'delimiter.bracket', 'number']],
      [/".*?"/, 'string'],
      [/(^\s*)(branch|reset|merge|checkout)(\s*\S+)/, ['delimiter.bracket', 'keyword', 'variable']],
      wordRule('gitGraph', identifier),
      commentRule,
      [/\^/, 'delimiter.bracket'],
    ],
    optionsGitGraph: [
      [/s$/, { token: 'typeKeyword', nextEmbedded: 'json' }],
      [/end/, { token: 'typeKeyword', next: '@pop', nextEmbedded: '@pop' }],
    ],
    info: [wordRule('info', identifier)],
    journey: [
      directiveRule,
      [/(title)(.*)/, ['keyword', 'string']],
      [/(section)(.*)/, ['typeKeyword', 'string']],
      wordRule('journey', identifier, 'variable'),
      [/(^\s*.+?)(:)(.*?)(:)(.*?)([$,])/, ['string', 'delimiter.bracket', 'number', 'delimiter.bracket', 'variable', 'delimiter.bracket']],
      [/,/, 'delimiter.bracket'],
      [/(^\s*.+?)(:)([^:]*?)$/, ['string', 'delimiter.bracket', 'variable']],
      commentRule,
    ],
    pie: [
      directiveRule,
      [/(title|accDescription)(.*$)/, ['keyword', 'string']],
      wordRule('pie', identifier),
      [/".*?"/, 'string'],
      [/\s*\d+/, 'number'],
      [/:/, 'delimiter.bracket'],
      commentRule,
    ],
    requirementDiagram: [
      directiveRule,
      [/->|<-|-/, 'transition'],
      [/(\d+\.)*\d+/, 'number'],
      wordRule('requirementDiagram', identifierWithDash, 'variable'),
      [/[/:{}]/, 'delimiter.bracket'],
      commentRule,
      [/".*?"/, 'string'],
    ],
    sankey: [
      directiveRule,
      [/(title)(.*)/, ['keyword', 'string']],
      [/(accTitle|accDescr)(\s*:)(\s*[^\n\r]+$)/, ['keyword', 'delimiter.bracket', 'string']],
      [/".*?"/, 'string'],
      [/[A-Za-z]+/, 'string'],
      [/\s*\d+/, 'number'],
      [/,/, 'delimiter.bracket'],
      commentRule,
    ],
    sequenceDiagram: [
      directiveRule,
      [/(title:?|accDescription)([^\n\r;]*$)/, ['keyword', 'string']],
      [/(autonumber)([^\S\n\r]+off[^\S\n\r]*$)/, ['keyword', 'keyword']],
      [/(autonumber)((?:[^\S\n\r]+\d+){2}[^\S\n\r]*$)/, ['keyword', 'number']],
      [/(autonumber)([^\S\n\r]+\d+[^\S\n\r]*$)/, ['keyword', 'number']],
      [
        /(link\s+)(.*?)(:)(\s*.*?)(\s*@)(\s*[^\n\r;]+)/,
        ['keyword', 'variable', 'delimiter.bracket', 'string', 'delimiter.bracket', 'string'],
      ],
      [
        /((?:links|properties)\s+)([^\n\r:]*?)(:\s+)/,
        [
          'keyword',
          'variable',
          { token: 'delimiter.bracket', next: '@sequenceDiagramLinksProps', nextEmbedded: 'javascript' },
        ],
      ],
      wordRule('sequenceDiagram', identifier, 'variable'),
      [/(--?>?>|--?[)x])[+-]?/, 'transition'],
      [/(:)([^\n:]*?$)/, ['delimiter.bracket', 'string']],
      commentRule,
    ],
    sequenceDiagramLinksProps: [[/$|;/, { token: 'delimiter.bracket', next: '@pop', nextEmbedded: '@pop' }]],
    stateDiagram: [
      directiveRule,
      [/note[^:]*$/, { token: 'typeKeyword', next: '@stateDiagramNote' }],
      [/hide empty description/, 'keyword'],
      [/^\s*state\s(?!.*{)/, 'keyword'],
      [/(<<)(fork|join|choice)(>>)/, 'annotation'],
      [/(\[\[)(fork|join|choice)(]])/, ['delimiter.bracket', 'annotation', 'delimiter.bracket']],
      wordRule('stateDiagram', identifier, 'variable'),
      [/".*?"/, 'string'],
      [/(:)([^\n:]*?$)/, ['delimiter.bracket', 'string']],
      [/{|}/, 'delimiter.bracket'],
      commentRule,
      [/-->/, 'transition'],
      [/\[.*?]/, 'string'],
    ],
    stateDiagramNote: [
      [/^\s*end note$/, { token: 'typeKeyword', next: '@pop' }],
      [/.*/, 'string'],
    ],
  },
};
