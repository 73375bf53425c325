// The two translation tables, assembled from one file per section in table order. A screen
// adds its texts as a section file of its own and one line here.
import type { Language, Section, TextTree } from './types';
import approval from './sections/approval';
import planApproval from './sections/planApproval';
import time from './sections/time';
import common from './sections/common';
import api from './sections/api';
import login from './sections/login';
import errors from './sections/errors';
import update from './sections/update';
import layout from './sections/layout';
import chat from './sections/chat';
import notification from './sections/notification';
import settings from './sections/settings';
import toolCalls from './sections/toolCalls';
import memoryModal from './sections/memoryModal';
import fontModal from './sections/fontModal';
import attachmentViewer from './sections/attachmentViewer';
import game from './sections/game';
import skills from './sections/skills';
import skill from './sections/skill';
import skillHub from './sections/skillHub';
import home from './sections/home';
import setup from './sections/setup';
import search from './sections/search';
import pet from './sections/pet';
import models from './sections/models';
import billing from './sections/billing';
import remoteDesktop from './sections/remoteDesktop';
import task from './sections/task';
import notes from './sections/notes';
import faq from './sections/faq';
import videoTutorial from './sections/videoTutorial';

export const SECTIONS: ReadonlyArray<readonly [string, Section]> = [
  ['approval', approval],
  ['planApproval', planApproval],
  ['time', time],
  ['common', common],
  ['api', api],
  ['login', login],
  ['home', home],
  ['toolCalls', toolCalls],
  ['chat', chat],
  ['billing', billing],
  ['models', models],
  ['skills', skills],
  ['skill', skill],
  ['task', task],
  ['settings', settings],
  ['faq', faq],
  ['errors', errors],
  ['setup', setup],
  ['skillHub', skillHub],
  ['search', search],
  ['fontModal', fontModal],
  ['memoryModal', memoryModal],
  ['update', update],
  ['layout', layout],
  ['pet', pet],
  ['remoteDesktop', remoteDesktop],
  ['game', game],
  ['notification', notification],
  ['videoTutorial', videoTutorial],
  ['notes', notes],
  ['attachmentViewer', attachmentViewer],
];

function table(language: Language): TextTree {
  const out: TextTree = {};
  for (const [name, section] of SECTIONS) out[name] = section[language];
  return out;
}

export const zhCN: TextTree = table('zh-CN');
export const enUS: TextTree = table('en-US');
