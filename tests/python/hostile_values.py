"""Python values that misbehave on purpose, shared by the construction and
assignment tests."""


def self_containing():
    """A list holding itself: nesting without end."""
    x = []
    x.append(x)
    return x


def self_containing_twice():
    """A list holding itself twice, so that each level has two rows."""
    x = []
    x.append(x)
    x.append(x)
    return x


class Hook:
    """A sequence that runs `action` the first time one of its items is read."""

    def __init__(self, items, action):
        self.items, self.action, self.fired = list(items), action, False

    def __len__(self):
        return len(self.items)

    def __getitem__(self, i):
        if not self.fired:
            self.fired = True
            self.action()
        return self.items[i]
