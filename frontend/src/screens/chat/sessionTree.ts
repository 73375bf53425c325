// The sidebar's session tree: sub-sessions under their parent, generating sessions first at every
// level, flattened into indented rows with some branches collapsed.

export interface TreeSession {
  id: string;
  parentSessionId?: string | null;
  isLoading: boolean;
}

export interface SessionTreeNode<S extends TreeSession> {
  session: S;
  depth: number;
  children: SessionTreeNode<S>[];
}

export interface SessionRowItem<S extends TreeSession> {
  session: S;
  depth: number;
  hasChildren: boolean;
}

/** Generating sessions before the others; order otherwise kept. */
export function generatingFirst<S extends TreeSession>(sessions: readonly S[]): S[] {
  return [...sessions.filter((s) => s.isLoading), ...sessions.filter((s) => !s.isLoading)];
}

/**
 * A session whose parent is listed becomes its child; the rest are roots. A parent chain that
 * loops back on itself would leave its sessions under no root, so the first of them met in list
 * order is made a root instead.
 */
export function buildSessionTree<S extends TreeSession>(
  sessions: readonly S[],
  options: { generatingFirst?: boolean } = {},
): SessionTreeNode<S>[] {
  const ordered = options.generatingFirst ? generatingFirst(sessions) : [...sessions];
  const ids = new Set(ordered.map((s) => s.id));
  const childrenOf = new Map<string, S[]>();
  const roots: S[] = [];
  for (const session of ordered) {
    const parent = session.parentSessionId;
    if (parent && parent !== session.id && ids.has(parent)) {
      const list = childrenOf.get(parent) ?? [];
      list.push(session);
      childrenOf.set(parent, list);
    } else {
      roots.push(session);
    }
  }
  const placed = new Set<string>();
  const grow = (session: S, depth: number): SessionTreeNode<S> => {
    placed.add(session.id);
    const children = (childrenOf.get(session.id) ?? [])
      .filter((child) => !placed.has(child.id))
      .map((child) => grow(child, depth + 1));
    return { session, depth, children };
  };
  const tree = roots.map((root) => grow(root, 0));
  for (const session of ordered) {
    if (!placed.has(session.id)) tree.push(grow(session, 0));
  }
  return tree;
}

/** Depth-first rows; the descendants of a collapsed session are left out. */
export function flattenSessionTree<S extends TreeSession>(
  tree: readonly SessionTreeNode<S>[],
  collapsed: ReadonlySet<string> = new Set(),
): SessionRowItem<S>[] {
  const rows: SessionRowItem<S>[] = [];
  const walk = (node: SessionTreeNode<S>) => {
    rows.push({ session: node.session, depth: node.depth, hasChildren: node.children.length > 0 });
    if (collapsed.has(node.session.id)) return;
    node.children.forEach(walk);
  };
  tree.forEach(walk);
  return rows;
}

/** Every descendant of `id` by `parentSessionId`, depth-first in list order. */
export function collectDescendants<S extends TreeSession>(sessions: readonly S[], id: string): S[] {
  const out: S[] = [];
  const seen = new Set<string>([id]);
  const visit = (parentId: string) => {
    for (const session of sessions) {
      if (session.parentSessionId !== parentId || seen.has(session.id)) continue;
      seen.add(session.id);
      out.push(session);
      visit(session.id);
    }
  };
  visit(id);
  return out;
}
